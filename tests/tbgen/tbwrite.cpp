// Table files written from solved tables.
#include "tbgen/tbwrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Builds the whole file in memory, header first and then one encoded value per index, and writes
// it under a ".part" name that is renamed once complete. The path is set even when the call fails.
bool WriteTableFile(const std::string &sDirectory, const EGTB_LAYOUT &sLayout, uint32_t uSide,
                    const std::vector<int16_t> &rgValues, std::string *psPath, std::string *psWhy) {
    char szName[EGTB_NAME_CHARS];
    EgtbTableName(sLayout.rgCounters, uSide, szName, sizeof(szName));
    *psPath = sDirectory + "/" + szName;
    if (rgValues.size() != sLayout.uEntries) {
        *psWhy = "the values do not fill the table";
        return false;
    }
    std::vector<uint8_t> bytes(EGTB_HEADER_BYTES + rgValues.size() * EGTB_VALUE_BYTES);
    for (size_t i = 0; i < rgValues.size(); i++) EgtbEncodeValue(rgValues[i], &bytes[EGTB_HEADER_BYTES + i * EGTB_VALUE_BYTES]);
    EGTB_HEADER h = {};
    h.uVersion = EGTB_FORMAT_VERSION;
    h.uMen = sLayout.uMen;
    h.uSide = uSide;
    h.uScheme = sLayout.uScheme;
    memcpy(h.rgCounters, sLayout.rgCounters, sizeof(h.rgCounters));
    // The checksum covers the encoded values without the header, so it is taken after the loop has
    // filled them and before the header that carries it is encoded.
    h.uChecksum = EgtbChecksum(EGTB_CHECKSUM_SEED, bytes.data() + EGTB_HEADER_BYTES, bytes.size() - EGTB_HEADER_BYTES);
    h.uEntries = sLayout.uEntries;
    EgtbEncodeHeader(&h, bytes.data());

    const std::string sTemporary = *psPath + ".part";
    FILE *pFile = fopen(sTemporary.c_str(), "wb");
    if (pFile == nullptr) {
        *psWhy = std::string("cannot create ") + sTemporary + ": " + strerror(errno);
        return false;
    }
    const bool fWritten = fwrite(bytes.data(), 1, bytes.size(), pFile) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and because buffered
    // bytes may fail only then.
    if (fclose(pFile) != 0 || !fWritten || rename(sTemporary.c_str(), psPath->c_str()) != 0) {
        *psWhy = std::string("cannot write ") + *psPath + ": " + strerror(errno);
        remove(sTemporary.c_str());
        return false;
    }
    return true;
}
