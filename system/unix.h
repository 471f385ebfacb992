// The operating-system layer: clock, sleeping, threads, tagged memory and files.
#pragma once

#include <cstdio>

#include "system/types.h"

typedef uint32_t (*THREAD_ENTRYPOINT)(uint32_t uParam);

// One record per thread the program started.
struct SYSTEM_THREAD_RECORD {
    LIST_LINKS sLinks;
    uint32_t uHandle;
    uint32_t pParam;
    uint64_t uOsThread;
    THREAD_ENTRYPOINT pEntry;
    // A thread can be joined once; later waits return the remembered exit value.
    FLAG fJoined;
    uint32_t uExitCode;
};

// The handle that the first started thread receives.
inline constexpr uint32_t FIRST_THREAD_HANDLE = 6000;

FLAG SystemDependentInitialization();
double SystemTimeStamp();
const char *SystemGetTimeString();
const char *SystemGetDateString();
uint64_t SystemReadTimeStampCounter();
void SystemDeferExecution(uint32_t uMicroseconds);
void SystemDebugBreakpoint();

FLAG SystemCreateThread(THREAD_ENTRYPOINT pEntry, uint32_t uParam, uint32_t *puHandle);
FLAG SystemWaitForThreadToExit(uint32_t uHandle);
FLAG SystemGetThreadExitCode(uint32_t uHandle, uint32_t *puCode);

void *SystemAllocateMemory(size_t uSize);
char *SystemStrDup(const char *sz);
void SystemFreeMemory(void *pMemory);
void *SystemAllocateLockedMemory(size_t uSize);
FLAG SystemMakeMemoryReadOnly(void *pMemory, size_t uSize);
// Asks for huge pages under the whole huge pages inside a large table not yet
// touched, so that its random probes miss the address cache less; only a hint.
void SystemAdviseHugePages(void *pMemory, size_t uSize);
FLAG SystemMakeMemoryReadWrite(void *pMemory, size_t uSize);

// Physical memory of the machine in bytes (0 when it cannot be read); bounds table sizes.
uint64_t SystemPhysicalMemoryBytes();
// Processors online (0 when it cannot be read); bounds the searcher threads.
uint32_t SystemProcessorsOnline();

FLAG SystemDoesFileExist(const char *szFilename);
FLAG SystemCopyFile(const char *szSource, const char *szTarget);
FLAG SystemDeleteFile(const char *szFilename);
// TRUE when the name itself is a regular file (a symbolic link is not).
FLAG SystemIsRegularFile(const char *szFilename);
// Gives the file a new name that nothing holds yet; FALSE (errno set) when
// the target exists or the rename fails.
FLAG SystemRenameFile(const char *szSource, const char *szTarget);
// Creates a new empty file, read-write, that did not exist under any kind
// before; its descriptor, or -1 (errno set).
int SystemCreateNewFile(const char *szFilename);
// Opens a regular file (or a link to one) for reading without ever blocking:
// a pipe, a socket, a device or a directory is not opened for real and fails
// with EINVAL. Its descriptor, or -1 (errno set).
int SystemOpenRegularFile(const char *szFilename);
// The step at which SystemOpenRegularStream gave up, so that each command
// keeps its own error lines.
enum OPEN_FAILURE : uint32_t {
    OPEN_OK,
    // The name's status cannot be read.
    OPEN_NO_STATUS,
    // A pipe, a socket, a device, a directory, or a link to one.
    OPEN_NOT_REGULAR,
    // A regular file that cannot be opened for reading.
    OPEN_REFUSED,
};
// A file the user names, opened as SystemOpenRegularFile opens it, as a
// stream for reading; *pu64Bytes (when given) gets its size. nullptr when it
// cannot be opened, with *peFailure (when given) saying why.
FILE *SystemOpenRegularStream(const char *szFilename, uint64_t *pu64Bytes, OPEN_FAILURE *peFailure);
