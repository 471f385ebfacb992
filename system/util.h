// Output, logging, the fatal-error report and small text formatters.
#pragma once

#include <cstdio>
#include <string>

#include "system/types.h"

struct POSITION;

// Longest text of one Trace or Bug message (the buffer also holds the terminator).
inline constexpr size_t MAX_MESSAGE_CHARS = 2046;

// Panic codes: what went wrong when UtilPanic ends the program.
enum PANIC_CODE : uint32_t {
    CANNOT_OFFICIALLY_MAKE_MOVE_IN_SPLIT = 1,
    INCONSISTENT_POSITION = 2,
    CANNOT_CREATE_THREAD = 3,
    SHOULD_NOT_GET_HERE = 4,
    GOT_ILLEGAL_MOVE_WHILE_PONDERING = 5,
    CANNOT_OFFICIALLY_MAKE_MOVE = 6,
    INITIALIZATION_FAILURE = 7,
    CANNOT_OFFICIALLY_TAKEBACK_MOVE = 8,
    FATAL_ACCESS_DENIED = 9,
};

// Replaces the open log stream and returns the previous one (nullptr: none).
FILE *ExchangeLogFile(FILE *pNew);
// Flushes the log stream when one is open.
void FlushLogFile();

void Trace(const char *szFormat, ...) __attribute__((format(printf, 1, 2)));
void Bug(const char *szFormat, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] void UtilPanic(uint32_t uCode, const POSITION *pos, const void *pArg1, const void *pArg2,
                            const void *pArg3, const char *szFile, uint32_t uLine);

// Turns a number into the pointer-sized value that the panic report prints.
inline const void *PanicValue(uint64_t u) { return reinterpret_cast<const void *>(static_cast<uintptr_t>(u)); }

// The name an existing file moves to when it is backed up.
std::string BackupFileName(const std::string &sName);
// Moves a regular file to its backup name, older backups first, by renames
// only; FALSE (after a one-line report when a rename failed) when it did not move.
FLAG BackupFile(const char *szFile);
const char *ScoreToString(int32_t iScore);
const char *TimeToString(double dSeconds);
uint8_t Checksum(const char *p, size_t uCount);
FLAG BufferIsZeroed(const char *p, size_t uCount);
