// Output and logging: every line the engine writes passes through Trace or Bug.
#include "system/util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

#include "control/main.h"
#include "position/board.h"
#include "position/move.h"
#include "system/unix.h"

// The lock keeps a message whole in the log and keeps the log stream from
// being closed under a thread that is writing to it.
static std::mutex g_LogLock;
static FILE *g_pfLogfile = nullptr;

FILE *ExchangeLogFile(FILE *pNew) {
    std::lock_guard<std::mutex> guard(g_LogLock);
    FILE *pOld = g_pfLogfile;
    g_pfLogfile = pNew;
    return pOld;
}

void FlushLogFile() {
    std::lock_guard<std::mutex> guard(g_LogLock);
    if (g_pfLogfile != nullptr) fflush(g_pfLogfile);
}

// Formats at most MAX_MESSAGE_CHARS characters; returns the text length.
static size_t FormatMessage(char *buf, const char *szFormat, va_list ap) {
    int n = vsnprintf(buf, MAX_MESSAGE_CHARS + 1, szFormat, ap);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return (static_cast<size_t>(n) > MAX_MESSAGE_CHARS) ? MAX_MESSAGE_CHARS : static_cast<size_t>(n);
}

void Trace(const char *szFormat, ...) {
    char buf[MAX_MESSAGE_CHARS + 2] = {};
    va_list ap;
    va_start(ap, szFormat);
    size_t uLen = FormatMessage(buf, szFormat, ap);
    va_end(ap);
    // The log is written first and flushed at once, so that an engine killed
    // by a signal, or by a closed standard output, has logged what it showed.
    std::lock_guard<std::mutex> guard(g_LogLock);
    if (g_pfLogfile != nullptr) {
        fwrite(buf, 1, uLen, g_pfLogfile);
        fflush(g_pfLogfile);
    }
    fwrite(buf, 1, uLen, stdout);
    fflush(stdout);
}

void Bug(const char *szFormat, ...) {
    char buf[MAX_MESSAGE_CHARS + 2] = {};
    va_list ap;
    va_start(ap, szFormat);
    size_t uLen = FormatMessage(buf, szFormat, ap);
    va_end(ap);
    std::lock_guard<std::mutex> guard(g_LogLock);
    if (g_pfLogfile != nullptr) {
        fwrite(buf, 1, uLen, g_pfLogfile);
        fflush(g_pfLogfile);
    }
    fwrite(buf, 1, uLen, stderr);
    fflush(stderr);
}

// The module name of a source path: no directory, no extension.
static std::string ModuleName(const char *szFile) {
    std::string s = (szFile != nullptr) ? szFile : "";
    size_t uSlash = s.find_last_of('/');
    if (uSlash != std::string::npos) s.erase(0, uSlash + 1);
    size_t uDot = s.find_last_of('.');
    if (uDot != std::string::npos) s.erase(uDot);
    return s;
}

void UtilPanic(uint32_t uCode, const POSITION *pos, const void *pArg1, const void *pArg2, const void *pArg3,
               const char *szFile, uint32_t uLine) {
    Bug("Quorvel PANIC 0x%x (%p, %p, %p, %p)\nLocation: %s at line %u\n\n", uCode,
        static_cast<const void *>(pos), pArg1, pArg2, pArg3, ModuleName(szFile).c_str(), uLine);
    Banner();
    Bug("----------------------------------------------------------------\n");
    if ((uCode == CANNOT_OFFICIALLY_MAKE_MOVE_IN_SPLIT || uCode == GOT_ILLEGAL_MOVE_WHILE_PONDERING ||
         uCode == CANNOT_OFFICIALLY_MAKE_MOVE) &&
        pos != nullptr) {
        DumpPosition(pos);
        MOVE mv;
        mv.uMove = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pArg1));
        DumpMove(mv);
    }
    fflush(stdout);
    FlushLogFile();
    fflush(nullptr);
    SystemDebugBreakpoint();
    _exit(-1);
}

// A name that already starts with a three-digit number gets the next number;
// any other name gets "000" in front.
std::string BackupFileName(const std::string &sName) {
    if (sName.size() > 3 && isdigit(static_cast<unsigned char>(sName[0])) &&
        isdigit(static_cast<unsigned char>(sName[1])) && isdigit(static_cast<unsigned char>(sName[2]))) {
        unsigned uNum = static_cast<unsigned>((sName[0] - '0') * 100 + (sName[1] - '0') * 10 + (sName[2] - '0'));
        char num[16];
        snprintf(num, sizeof(num), "%03u", uNum + 1);
        return std::string(num) + sName.substr(3);
    }
    return "000" + sName;
}

// The depth bound stops a chain of names that only seem to exist (a name too
// long to examine counts as existing).
static constexpr uint32_t MAX_BACKUP_CHAIN = 1000;
// Renames lost to another engine that rotates the same logs at the same time.
static constexpr uint32_t MAX_BACKUP_TRIES = 16;

// Older backups move up one number first. Only renames: nothing is copied,
// no file is ever replaced, and a name that is not a regular file (a pipe, a
// link, a directory) is never moved or opened.
static FLAG BackupFileChain(const char *szFile, uint32_t uDepth) {
    if (uDepth > MAX_BACKUP_CHAIN || SystemIsRegularFile(szFile) != TRUE) return FALSE;
    const std::string sBackup = BackupFileName(szFile);
    int iError = 0;
    for (uint32_t uTry = 0; uTry < MAX_BACKUP_TRIES; uTry++) {
        if (SystemDoesFileExist(sBackup.c_str()) == TRUE) BackupFileChain(sBackup.c_str(), uDepth + 1);
        if (SystemRenameFile(szFile, sBackup.c_str()) == TRUE) return TRUE;
        iError = errno;
        // Another engine moved the file first: nothing is left to do.
        if (iError == ENOENT && SystemIsRegularFile(szFile) != TRUE) return FALSE;
        // Another engine just took the backup name: move that file up too.
        if (iError != EEXIST || SystemIsRegularFile(sBackup.c_str()) != TRUE) break;
    }
    Bug("BackupFile: rename of %s to %s failed, error=%d.\n", szFile, sBackup.c_str(), iError);
    return FALSE;
}

FLAG BackupFile(const char *szFile) { return BackupFileChain(szFile, 0); }

// Copies a text into a fixed buffer, cut to fit.
static void CopyCut(char *szTarget, size_t uSize, const char *szSource) {
    size_t uLen = strnlen(szSource, uSize - 1);
    memcpy(szTarget, szSource, uLen);
    szTarget[uLen] = '\0';
}

const char *ScoreToString(int32_t iScore) {
    static char buf[10];
    char tmp[32];
    if (iScore >= -(MIN_MATE_SCORE - 1) && iScore <= MIN_MATE_SCORE - 1) {
        uint32_t uAbs = static_cast<uint32_t>(iScore < 0 ? -iScore : iScore);
        snprintf(tmp, sizeof(tmp), "%c%u.%02u", (iScore >= 0) ? '+' : '-', uAbs / 100, uAbs % 100);
    } else if (iScore >= MIN_MATE_SCORE) {
        uint32_t n = static_cast<uint32_t>(INFINITE_SCORE - iScore) / 2;
        if (n > 0) {
            snprintf(tmp, sizeof(tmp), "+MATE%u", n);
        } else {
            snprintf(tmp, sizeof(tmp), "+MATE");
            Trace("computer mates\n");
        }
    } else {
        uint32_t n = static_cast<uint32_t>(iScore + INFINITE_SCORE) / 2;
        if (n > 0) {
            snprintf(tmp, sizeof(tmp), "-MATE%u", n);
        } else {
            snprintf(tmp, sizeof(tmp), "-MATE");
            Trace("computer mates\n");
        }
    }
    CopyCut(buf, sizeof(buf), tmp);
    return buf;
}

const char *TimeToString(double dSeconds) {
    static char buf[13];
    char tmp[48];
    uint32_t uSecs = static_cast<uint32_t>(dSeconds);
    uint32_t uMs = static_cast<uint32_t>((dSeconds - uSecs) * 1000);
    uint32_t uH = uSecs / 3600, uM = (uSecs % 3600) / 60, uS = uSecs % 60;
    if (uH > 0) {
        snprintf(tmp, sizeof(tmp), "%2u:%02u:%02u.%03u", uH, uM, uS, uMs);
    } else {
        snprintf(tmp, sizeof(tmp), "%02u:%02u.%03u", uM, uS, uMs);
    }
    CopyCut(buf, sizeof(buf), tmp);
    return buf;
}

uint8_t Checksum(const char *p, size_t uCount) {
    uint8_t u = 0;
    for (size_t i = 0; i < uCount; i++) u ^= static_cast<uint8_t>(p[i]);
    return u;
}

FLAG BufferIsZeroed(const char *p, size_t uCount) {
    for (size_t i = 0; i < uCount; i++) {
        if (p[i] != 0) return FALSE;
    }
    return TRUE;
}
