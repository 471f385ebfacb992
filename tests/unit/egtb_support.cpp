// Tablebase test support: generated tables in scratch folders, registered paths and positions.
#include "egtb_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>

#include "control/main.h"
#include "eval_support.h"
#include "position_support.h"
#include "search/probe.h"
#include "tbgen/tbwrite.h"

TablebaseGenerator &SharedGenerator() {
    static TablebaseGenerator gen;
    return gen;
}

MATERIAL Ending(const std::string &sName) {
    MATERIAL m{};
    std::string sWhy;
    // A failed expectation doesn't stop the helper: a bad name is reported and the material,
    // zeroed at the start, is still passed on.
    EXPECT_TRUE(EndingFromName(sName, &m, &sWhy)) << sName << ": " << sWhy;
    return CanonicalMaterial(m);
}

ScratchTables::ScratchTables(const std::vector<std::string> &endings) {
    char szTemplate[] = "/tmp/quorvel-egtb-XXXXXX";
    // mkdtemp writes the folder's final name over the X's, so the template must be a writable
    // array. On failure m_sPath stays empty, and the destructor then deletes nothing.
    if (mkdtemp(szTemplate) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder";
        return;
    }
    m_sPath = szTemplate;
    for (const std::string &sName : endings) {
        const SOLVED_TABLE &t = SharedGenerator().Table(Ending(sName));
        for (uint32_t uSide : {EGTB_WHITE_TO_MOVE, EGTB_BLACK_TO_MOVE}) {
            std::string sFile, sWhy;
            EXPECT_TRUE(WriteTableFile(m_sPath, t.sLayout, uSide, t.rgValues[uSide], &sFile, &sWhy)) << sWhy;
        }
    }
}

ScratchTables::~ScratchTables() {
    std::error_code ec;
    // Passing ec makes a failed removal report through it instead of throwing a filesystem error
    // out of the destructor.
    if (!m_sPath.empty()) std::filesystem::remove_all(m_sPath, ec);
}

// The old path is copied into a string here, before the body overwrites the global buffer it came
// from.
RegisteredPath::RegisteredPath(const std::string &sPath) : m_sSavedPath(g_Options.szEGTBPath), m_fResult(FALSE) {
    snprintf(g_Options.szEGTBPath, sizeof(g_Options.szEGTBPath), "%s", sPath.c_str());
    m_sOutput = CaptureTrace([this] { m_fResult = InitializeEGTB(); });
}

RegisteredPath::~RegisteredPath() {
    snprintf(g_Options.szEGTBPath, sizeof(g_Options.szEGTBPath), "%s", m_sSavedPath.c_str());
    (void)CaptureTrace([] {
        (void)InitializeEGTB();
        // The cleanup must follow the registration of the old path, so that path stays set while
        // the cache is released.
        CleanupEGTB();
    });
}

bool MenOfIndex(const EGTB_LAYOUT &sLayout, EGTB_INDEX index, uint32_t uFirstColor, TB_MAN *pMen) {
    uint32_t rgSquares[EGTB_MAX_MEN];
    EgtbSquaresOfIndex(&sLayout, index, rgSquares);
    // Only an index that survives the round trip through its squares is accepted; on false, pMen
    // is left unwritten.
    if (EgtbIndexOfSquares(&sLayout, rgSquares) != index) return false;
    for (uint32_t m = 0; m < sLayout.uMen; m++) {
        const uint32_t uColor = (sLayout.rgSide[m] == 0) ? uFirstColor : FLIP(uFirstColor);
        // With black as the table's white the board is seen from black's side.
        const uint32_t uSquare = (uFirstColor == WHITE) ? rgSquares[m] : (rgSquares[m] ^ 56);
        pMen[m] = TB_MAN{uColor, sLayout.rgType[m], uSquare};
    }
    return true;
}

std::string FenOfMen(const TB_MAN *pMen, uint32_t uMen, uint32_t uColorToMove) {
    static constexpr char LETTERS[] = " pnbrqk";
    std::vector<std::pair<COOR, char>> pieces;
    for (uint32_t m = 0; m < uMen; m++) {
        const char ch = LETTERS[pMen[m].uType];
        pieces.emplace_back(OracleCoor(static_cast<int>(pMen[m].uSquare & 7), static_cast<int>(pMen[m].uSquare >> 3)),
                            (pMen[m].uColor == WHITE) ? static_cast<char>(ch - 'a' + 'A') : ch);
    }
    return FenFromPieces(pieces, uColorToMove);
}

bool MenOfFen(const std::string &sFen, std::vector<TB_MAN> *pMen, uint32_t *puColorToMove) {
    ORACLE_BOARD b;
    if (!OracleFromFen(sFen, &b)) return false;
    // Both outputs stay untouched for a malformed FEN. Otherwise the men come in board order, by r
    // and then f, whatever order a table layout uses.
    pMen->clear();
    for (int r = 0; r < 8; r++) {
        for (int f = 0; f < 8; f++) {
            const char ch = b.rgcSquare[r][f];
            if (ch == '.') continue;
            const PIECE p = OraclePieceCode(ch);
            pMen->push_back(TB_MAN{PIECE_COLOR(p), PIECE_TYPE(p), static_cast<uint32_t>(r * 8 + f)});
        }
    }
    *puColorToMove = b.uToMove;
    return true;
}

int32_t ScoreOfStoredValue(int32_t iValue) {
    // A step of one in the stored value is a move, so two plies: 32751 gives 32736 and 32750 gives
    // 32734. The constants differ by one in size because the winner mates after an odd number of
    // plies and the loser is mated after an even number: -32751 gives -32737.
    if (iValue > 0) return 2 * iValue - 32766;
    if (iValue < 0) return 2 * iValue + 32765;
    return 0;
}
