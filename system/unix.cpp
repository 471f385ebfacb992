// The operating-system layer on POSIX: every call into the system passes here.
#include "system/unix.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "system/util.h"

// Wraps clocks, sleeping, threads, memory and files behind calls that report failure in the
// engine's own terms. Threads are known by handles: creation links a record into a list guarded by
// g_SystemLock, and waiting looks the record up, joins the thread and keeps its exit code. Memory
// blocks carry a tagged header that allocation writes and freeing checks, so the two must be used
// as a pair. SystemDependentInitialization has to run before the first thread is created or waited
// for.
static LIST_LINKS g_SystemThreadList;
static pthread_mutex_t g_SystemLock = PTHREAD_MUTEX_INITIALIZER;
static uint32_t g_uNextThreadHandle = FIRST_THREAD_HANDLE;

// The tag sits in the last four bytes of a 16-byte header, so the payload that
// follows stays aligned for any type.
static constexpr uint32_t MEMORY_TAG = 0x48656170;
static constexpr size_t MEMORY_HEADER_SIZE = 16;
static constexpr size_t MEMORY_TAG_OFFSET = MEMORY_HEADER_SIZE - sizeof(uint32_t);
// Permission bits of a file the engine creates (before the umask).
static constexpr mode_t NEW_FILE_MODE = 0644;

FLAG SystemDependentInitialization() {
    pthread_mutex_lock(&g_SystemLock);
    // Until this runs the head's links are null, and both inserting a record and walking the list
    // would follow them.
    InitializeListHead(&g_SystemThreadList);
    g_uNextThreadHandle = FIRST_THREAD_HANDLE;
    pthread_mutex_unlock(&g_SystemLock);
    return TRUE;
}

double SystemTimeStamp() {
    struct timeval tv;
    if (gettimeofday(&tv, nullptr) != 0) {
        Bug("TimeStamp: gettimeofday call failed, error=%d.\n", errno);
        SystemDebugBreakpoint();
        return 0.0;
    }
    // Seconds since the epoch with a microsecond fraction. This is wall-clock time, so a
    // difference of two stamps also contains any adjustment of the system clock between them.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
}

static const struct tm *LocalNow(struct tm *pTm) {
    time_t t = time(nullptr);
    // A failed conversion leaves all fields zero, so the time prints as 0:00:00 instead of showing
    // stack contents.
    if (localtime_r(&t, pTm) == nullptr) memset(pTm, 0, sizeof(*pTm));
    return pTm;
}

const char *SystemGetTimeString() {
    // The text lives in one static buffer: the next call overwrites it, so a caller that keeps it
    // must copy it.
    static char buf[32];
    struct tm tmNow;
    const struct tm *p = LocalNow(&tmNow);
    snprintf(buf, sizeof(buf), "%u:%02u:%02u", static_cast<unsigned>(p->tm_hour),
             static_cast<unsigned>(p->tm_min), static_cast<unsigned>(p->tm_sec));
    return buf;
}

const char *SystemGetDateString() {
    static char buf[32];
    struct tm tmNow;
    const struct tm *p = LocalNow(&tmNow);
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 print as 2000 and 01.
    snprintf(buf, sizeof(buf), "%u.%02u.%02u", static_cast<unsigned>(p->tm_year + 1900),
             static_cast<unsigned>(p->tm_mon + 1), static_cast<unsigned>(p->tm_mday));
    return buf;
}

uint64_t SystemReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    // Processor ticks here, nanoseconds in the branch below: the unit depends on the platform, so
    // compare values only with each other.
    return __builtin_ia32_rdtsc();
#else
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
#endif
}

void SystemDeferExecution(uint32_t uMicroseconds) {
    struct timespec ts;
    ts.tv_sec = uMicroseconds / 1000000;
    ts.tv_nsec = static_cast<long>(uMicroseconds % 1000000) * 1000;
    // nanosleep stores the time still to sleep back into ts, so a sleep interrupted by a signal
    // resumes with the remainder instead of starting over.
    while (nanosleep(&ts, &ts) != 0) {
        if (errno != EINTR) {
            Bug("SystemDeferExecution: usleep call failed, error=%d.\n", errno);
            return;
        }
    }
}

// A debugger shows itself as the tracer of this process.
static bool IsDebuggerAttached() {
    // Where this file cannot be opened the answer is "no debugger", which keeps
    // SystemDebugBreakpoint silent.
    FILE *p = fopen("/proc/self/status", "r");
    if (p == nullptr) return false;
    char line[256];
    long lTracer = 0;
    while (fgets(line, sizeof(line), p) != nullptr) {
        if (strncmp(line, "TracerPid:", 10) == 0) {
            lTracer = strtol(line + 10, nullptr, 10);
            break;
        }
    }
    fclose(p);
    return lTracer != 0;
}

void SystemDebugBreakpoint() {
    // Without a debugger the default action of SIGTRAP would end the process. Callers therefore go
    // on after this call and need their own error path.
    if (IsDebuggerAttached()) raise(SIGTRAP);
}

static void *SystemThreadEntryPoint(void *pArg) {
    SYSTEM_THREAD_RECORD *pRec = static_cast<SYSTEM_THREAD_RECORD *>(pArg);
    // The creator holds the lock until the record is complete and linked.
    pthread_mutex_lock(&g_SystemLock);
    pthread_mutex_unlock(&g_SystemLock);
    uint32_t uExit = pRec->pEntry(pRec->pParam);
    // The 32-bit result travels inside the pointer value itself; JoinThread reverses the cast, and
    // nothing is allocated for it.
    return reinterpret_cast<void *>(static_cast<uintptr_t>(uExit));
}

FLAG SystemCreateThread(THREAD_ENTRYPOINT pEntry, uint32_t uParam, uint32_t *puHandle) {
    SYSTEM_THREAD_RECORD *pRec =
        static_cast<SYSTEM_THREAD_RECORD *>(calloc(1, sizeof(SYSTEM_THREAD_RECORD)));
    if (pRec == nullptr) {
        *puHandle = 0;
        return FALSE;
    }
    // Taken before the thread exists, so the new thread waits in SystemThreadEntryPoint until its
    // handle is stored and its record is in the list.
    pthread_mutex_lock(&g_SystemLock);
    pRec->pEntry = pEntry;
    pRec->pParam = uParam;
    pthread_t tid;
    if (pthread_create(&tid, nullptr, SystemThreadEntryPoint, pRec) != 0) {
        // The record is not linked yet and no thread received it, so it can be freed directly.
        free(pRec);
        pthread_mutex_unlock(&g_SystemLock);
        return FALSE;
    }
    pRec->uOsThread = static_cast<uint64_t>(tid);
    pRec->uHandle = g_uNextThreadHandle;
    *puHandle = pRec->uHandle;
    g_uNextThreadHandle++;
    InsertHeadList(&g_SystemThreadList, &pRec->sLinks);
    pthread_mutex_unlock(&g_SystemLock);
    return TRUE;
}

// Walks the shared list, so the caller must hold g_SystemLock. An unknown handle gives nullptr.
static SYSTEM_THREAD_RECORD *FindThreadRecord(uint32_t uHandle) {
    for (LIST_LINKS *p = g_SystemThreadList.pNext; p != &g_SystemThreadList; p = p->pNext) {
        SYSTEM_THREAD_RECORD *pRec = CONTAINING_STRUCT(p, SYSTEM_THREAD_RECORD, sLinks);
        if (pRec->uHandle == uHandle) return pRec;
    }
    return nullptr;
}

// Joins the thread once and remembers its exit value for later waits.
static FLAG JoinThread(uint32_t uHandle, uint32_t *puCode) {
    pthread_mutex_lock(&g_SystemLock);
    SYSTEM_THREAD_RECORD *pRec = FindThreadRecord(uHandle);
    // The lock must be released before the join: a thread still waiting for it in its entry point
    // could never finish, and the join would never return. The record stays usable because linked
    // records are neither removed nor freed here.
    pthread_mutex_unlock(&g_SystemLock);
    if (pRec == nullptr) return FALSE;
    // A POSIX thread may be joined only once; later calls for the same handle answer from the
    // stored exit code.
    if (!pRec->fJoined) {
        void *pExit = nullptr;
        pthread_join(static_cast<pthread_t>(pRec->uOsThread), &pExit);
        pRec->uExitCode = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pExit));
        pRec->fJoined = TRUE;
    }
    if (puCode != nullptr) *puCode = pRec->uExitCode;
    return TRUE;
}

FLAG SystemWaitForThreadToExit(uint32_t uHandle) { return JoinThread(uHandle, nullptr); }

// This blocks until the thread ends, just like SystemWaitForThreadToExit; it does not poll. FALSE
// means that the handle is unknown, and *puCode is then left unchanged.
FLAG SystemGetThreadExitCode(uint32_t uHandle, uint32_t *puCode) { return JoinThread(uHandle, puCode); }

void *SystemAllocateMemory(size_t uSize) {
    void *p = nullptr;
    // Adding the header to a size close to SIZE_MAX would wrap round to a tiny request; such sizes
    // take the out-of-memory path instead.
    if (uSize <= SIZE_MAX - MEMORY_HEADER_SIZE) p = malloc(uSize + MEMORY_HEADER_SIZE);
    if (p == nullptr) {
        Bug("_SystemCallMalloc: malloc failed to allocate %zu bytes, error=%d.\n", uSize, errno);
        SystemDebugBreakpoint();
        Trace("Out of memory.\n");
        // Running out of memory ends the program, so callers never receive nullptr and need no
        // test for it.
        exit(1);
    }
    memset(p, 0, uSize + MEMORY_HEADER_SIZE);
    uint32_t uTag = MEMORY_TAG;
    memcpy(static_cast<char *>(p) + MEMORY_TAG_OFFSET, &uTag, sizeof(uTag));
    // The caller's pointer lies 16 bytes inside the malloc block, so it must go back through
    // SystemFreeMemory and not to free. The payload starts zeroed.
    return static_cast<char *>(p) + MEMORY_HEADER_SIZE;
}

// The copy belongs to the caller, who releases it with SystemFreeMemory.
char *SystemStrDup(const char *sz) {
    size_t uLen = strlen(sz);
    char *pCopy = static_cast<char *>(SystemAllocateMemory(uLen + 1));
    memcpy(pCopy, sz, uLen + 1);
    return pCopy;
}

void SystemFreeMemory(void *pMemory) {
    if (pMemory == nullptr) return;
    char *pBlock = static_cast<char *>(pMemory) - MEMORY_HEADER_SIZE;
    uint32_t uTag;
    memcpy(&uTag, pBlock + MEMORY_TAG_OFFSET, sizeof(uTag));
    // The tag occupies the four bytes just before the payload. On a mismatch the block is left
    // alone, since passing a foreign pointer to free could corrupt the heap.
    if (uTag != MEMORY_TAG) {
        SystemDebugBreakpoint();
        return;
    }
    // Clearing the tag makes a second free of the same block fail the test.
    uTag = 0;
    memcpy(pBlock + MEMORY_TAG_OFFSET, &uTag, sizeof(uTag));
    free(pBlock);
}

void *SystemAllocateLockedMemory(size_t uSize) {
    void *p = SystemAllocateMemory(uSize);
    // Failing to lock is reported but not fatal: the caller still gets usable memory, which may
    // then be paged out.
    if (mlock(p, uSize) != 0) {
        Bug("SystemAllocateLockedMemory: mlock for buffer at %p (size %zu) failed, error=%d.\n", p, uSize,
            errno);
        SystemDebugBreakpoint();
    }
    return p;
}

void SystemAdviseHugePages(void *pMemory, size_t uSize) {
#ifdef MADV_HUGEPAGE
    static constexpr uintptr_t HUGE_PAGE_BYTES = 2u << 20;
    const uintptr_t uStart = (reinterpret_cast<uintptr_t>(pMemory) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    const uintptr_t uEnd = (reinterpret_cast<uintptr_t>(pMemory) + uSize) & ~(HUGE_PAGE_BYTES - 1);
    if (uEnd > uStart) (void)madvise(reinterpret_cast<void *>(uStart), uEnd - uStart, MADV_HUGEPAGE);
#else
    (void)pMemory;
    (void)uSize;
#endif
}

// mprotect works on whole pages: widen the range to the pages it touches.
static FLAG ProtectPages(void *pMemory, size_t uSize, int iProt, const char *szName) {
    uintptr_t uPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 0x100 bytes at 0x5010 become the range 0x5000 to 0x5110, and the
    // kernel rounds the end up to 0x6000. Whatever else lies on those pages changes its protection
    // too.
    uintptr_t uStart = reinterpret_cast<uintptr_t>(pMemory) & ~(uPage - 1);
    uintptr_t uEnd = reinterpret_cast<uintptr_t>(pMemory) + uSize;
    if (mprotect(reinterpret_cast<void *>(uStart), uEnd - uStart, iProt) != 0) {
        Bug("%s: mprotect for buffer at %p (size %zu) failed, error=%d.\n", szName, pMemory, uSize, errno);
        SystemDebugBreakpoint();
        return FALSE;
    }
    return TRUE;
}

FLAG SystemMakeMemoryReadOnly(void *pMemory, size_t uSize) {
    return ProtectPages(pMemory, uSize, PROT_READ, "SystemMakeMemoryReadOnly");
}

FLAG SystemMakeMemoryReadWrite(void *pMemory, size_t uSize) {
    return ProtectPages(pMemory, uSize, PROT_READ | PROT_WRITE, "SystemMakeMemoryReadWrite");
}

uint64_t SystemPhysicalMemoryBytes() {
    long lPages = sysconf(_SC_PHYS_PAGES);
    long lPageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot tell; 0 then means unknown, not a machine without
    // memory.
    if (lPages <= 0 || lPageSize <= 0) return 0;
    return static_cast<uint64_t>(lPages) * static_cast<uint64_t>(lPageSize);
}

uint32_t SystemProcessorsOnline() {
    long lOnline = sysconf(_SC_NPROCESSORS_ONLN);
    return (lOnline <= 0 || lOnline > static_cast<long>(UINT32_MAX)) ? 0 : static_cast<uint32_t>(lOnline);
}

FLAG SystemDoesFileExist(const char *szFilename) {
    struct stat st;
    if (stat(szFilename, &st) == 0) return TRUE;
    // Only ENOENT counts as missing. Other failures, such as a directory that may not be searched,
    // are answered with TRUE.
    return (errno == ENOENT) ? FALSE : TRUE;
}

FLAG SystemCopyFile(const char *szSource, const char *szTarget) {
    FILE *pIn = fopen(szSource, "rb");
    if (pIn == nullptr) return FALSE;
    // Opening for writing empties an existing target at once, and a copy that fails later leaves
    // the partial file behind.
    FILE *pOut = fopen(szTarget, "wb");
    if (pOut == nullptr) {
        fclose(pIn);
        return FALSE;
    }
    FLAG fOk = TRUE;
    char buf[16384];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), pIn)) > 0) {
        if (fwrite(buf, 1, n, pOut) != n) {
            fOk = FALSE;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on an error, so only this test tells a
    // complete copy from a broken read.
    if (ferror(pIn)) fOk = FALSE;
    fclose(pIn);
    // Buffered data may reach the disk only now, so a full disk can first show up as a failed
    // close.
    if (fclose(pOut) != 0) fOk = FALSE;
    return fOk;
}

FLAG SystemDeleteFile(const char *szFilename) { return (unlink(szFilename) == 0) ? TRUE : FALSE; }

// lstat, so that a symbolic link counts as what it is and not as its target.
FLAG SystemIsRegularFile(const char *szFilename) {
    struct stat st;
    return (lstat(szFilename, &st) == 0 && S_ISREG(st.st_mode)) ? TRUE : FALSE;
}

// The rename never replaces whatever holds the target name; a file system
// without that kind of rename gets a second link, then loses the first.
FLAG SystemRenameFile(const char *szSource, const char *szTarget) {
    if (renameat2(AT_FDCWD, szSource, AT_FDCWD, szTarget, RENAME_NOREPLACE) == 0) return TRUE;
    if (errno != EINVAL && errno != ENOSYS) return FALSE;
    if (link(szSource, szTarget) != 0) return FALSE;
    unlink(szSource);
    return TRUE;
}

// The type is looked at first, since a pipe would wait for a writer and a
// device may do anything when opened; the open itself never blocks, and the
// check of the open file catches a name that changed hands in between.
static int OpenRegular(const char *szFilename, struct stat *pst, OPEN_FAILURE *peFailure) {
    *peFailure = OPEN_NO_STATUS;
    if (stat(szFilename, pst) != 0) return -1;
    *peFailure = OPEN_NOT_REGULAR;
    if (!S_ISREG(pst->st_mode)) {
        errno = EINVAL;
        return -1;
    }
    *peFailure = OPEN_REFUSED;
    int fd;
    do {
        fd = open(szFilename, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (fstat(fd, pst) != 0 || !S_ISREG(pst->st_mode)) {
        close(fd);
        *peFailure = OPEN_NOT_REGULAR;
        errno = EINVAL;
        return -1;
    }
    // A regular file reads the same either way; reads of it wait as reads of a file do.
    const int iFlags = fcntl(fd, F_GETFL);
    if (iFlags != -1) (void)fcntl(fd, F_SETFL, iFlags & ~O_NONBLOCK);
    *peFailure = OPEN_OK;
    return fd;
}

int SystemOpenRegularFile(const char *szFilename) {
    struct stat st;
    OPEN_FAILURE eFailure;
    return OpenRegular(szFilename, &st, &eFailure);
}

FILE *SystemOpenRegularStream(const char *szFilename, uint64_t *pu64Bytes, OPEN_FAILURE *peFailure) {
    struct stat st;
    OPEN_FAILURE eFailure;
    if (peFailure == nullptr) peFailure = &eFailure;
    const int fd = OpenRegular(szFilename, &st, peFailure);
    if (fd < 0) return nullptr;
    FILE *pFile = fdopen(fd, "rb");
    if (pFile == nullptr) {
        const int iError = errno;
        close(fd);
        errno = iError;
        *peFailure = OPEN_REFUSED;
        return nullptr;
    }
    if (pu64Bytes != nullptr) *pu64Bytes = static_cast<uint64_t>(st.st_size);
    return pFile;
}

// Exclusive creation: an existing name of any kind (a link, a pipe, another
// process's file just created) fails with EEXIST and is never opened.
int SystemCreateNewFile(const char *szFilename) {
    int fd;
    do {
        fd = open(szFilename, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, NEW_FILE_MODE);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
