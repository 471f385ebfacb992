// The input queue and the input thread.
#include "control/input.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "control/main.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

static LIST_LINKS g_InputEventList = {&g_InputEventList, &g_InputEventList};
static uint32_t g_uNumInputEvents = 0;
static SPINLOCK g_uInputLock = 0;
// Set by the input thread when standard input ended or it left after "quit".
static uint32_t g_fInputThreadEnded = FALSE;

static constexpr size_t INPUT_LINE_CHARS = 256;
// The main thread sleeps until a line is queued or the input ends; it looks
// again this often in case something else changed what it waits for.
static constexpr std::chrono::milliseconds INPUT_RECHECK_TIME{50};

// A line queued changes the count first and then notifies under the lock,
// so the main thread, which looks at the count under it, misses no line.
struct INPUT_WAIT {
    std::mutex lock;
    std::condition_variable arrived;
};

// Never destroyed: the input thread, which is never joined, may use it while the process exits.
static INPUT_WAIT &InputWait() {
    static INPUT_WAIT *s_pWait = new INPUT_WAIT;
    return *s_pWait;
}

// Wakes the main thread if it waits for a line.
static void SignalInput() {
    INPUT_WAIT &w = InputWait();
    std::lock_guard<std::mutex> lock(w.lock);
    w.arrived.notify_all();
}

// Sleeps until a line is queued or the input ends, or for a short while.
static void WaitForInput() {
    INPUT_WAIT &w = InputWait();
    std::unique_lock<std::mutex> lock(w.lock);
    if (AtomicRead(&g_uNumInputEvents) != 0 || AtomicRead(&g_fExitProgram) != 0 ||
        AtomicRead(&g_fInputThreadEnded) != 0) {
        return;
    }
    w.arrived.wait_for(lock, INPUT_RECHECK_TIME);
}

void PushNewInput(char *szText) {
    char *p = szText;
    for (;;) {
        INPUT_EVENT *pEvent = static_cast<INPUT_EVENT *>(SystemAllocateMemory(sizeof(INPUT_EVENT)));
        char *pSemi = strchr(p, ';');
        if (pSemi != nullptr) *pSemi = '\0';
        pEvent->szInput = SystemStrDup(p);
        // The queued copy belongs to the main thread once it is queued: the
        // "quit" test reads this thread's own text.
        const char *q = p;
        while (*q && isspace(static_cast<unsigned char>(*q))) q++;
        const bool fQuit = strncasecmp(q, "quit", 4) == 0;

        AcquireSpinLock(&g_uInputLock);
        InsertTailList(&g_InputEventList, &pEvent->sLinks);
        AtomicWrite(&g_uNumInputEvents, AtomicRead(&g_uNumInputEvents) + 1);
        ReleaseSpinLock(&g_uInputLock);

        // Checking here, before anything runs, makes "quit" take effect at once.
        if (fQuit) AtomicWrite(&g_fExitProgram, TRUE);
        SignalInput();

        if (pSemi == nullptr || pSemi[1] == '\0') break;
        p = pSemi + 1;
    }
}

void ResetInputQueue() {
    AcquireSpinLock(&g_uInputLock);
    while (LIST_LINKS *pLinks = RemoveHeadList(&g_InputEventList)) {
        INPUT_EVENT *pEvent = CONTAINING_STRUCT(pLinks, INPUT_EVENT, sLinks);
        SystemFreeMemory(pEvent->szInput);
        SystemFreeMemory(pEvent);
    }
    AtomicWrite(&g_uNumInputEvents, 0);
    AtomicWrite(&g_fInputThreadEnded, FALSE);
    ReleaseSpinLock(&g_uInputLock);
}

static void InitInputSystemCommonCode() {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
    ResetInputQueue();
    AtomicWrite(&g_uInputLock, 0);
    if (g_szInitialCommand[0] != '\0') {
        Trace("INPUT SYSTEM INIT: Pushing \"%s\"\n", g_szInitialCommand);
        PushNewInput(g_szInitialCommand);
        g_szInitialCommand[0] = '\0';
    }
}

void InitInputSystemInBatchMode() {
    if (g_szInitialCommand[0] == '\0') {
        Trace("Batch mode specified with no initial command?!\n");
        exit(-1);
    }
    InitInputSystemCommonCode();
}

uint32_t InitInputSystemWithDedicatedThread() {
    InitInputSystemCommonCode();
    uint32_t uHandle = 0;
    if (SystemCreateThread(InputThreadEntry, 0, &uHandle) != TRUE) {
        Bug("Failed to start input thread!\n");
        return 0xFFFFFFFF;
    }
    return uHandle;
}

uint32_t InputThreadEntry(uint32_t) {
    char buf[INPUT_LINE_CHARS];
    while (AtomicRead(&g_fExitProgram) != TRUE) {
        if (fgets(buf, sizeof(buf), stdin) != nullptr) {
            PushNewInput(buf);
            continue;
        }
        Trace("INPUT THREAD SAW: null from fgets! (ferror=%u, feof=%u)\n", ferror(stdin) ? 1u : 0u,
              feof(stdin) ? 1u : 0u);
        if (feof(stdin)) {
            Trace("INPUT THREAD: got end-of-file on stdin, exiting.\n");
            break;
        }
        Trace("INPUT THREAD: got file error on stdin, trying to continue.\n");
        clearerr(stdin);
    }
    // Lines still queued belong to the main thread, which may be parsing one
    // of them right now; they are handled before the engine shuts down.
    AtomicWrite(&g_fInputThreadEnded, TRUE);
    SignalInput();
    return 0;
}

FLAG InputIsExhausted() {
    return (AtomicRead(&g_fInputThreadEnded) == TRUE && AtomicRead(&g_uNumInputEvents) == 0) ? TRUE : FALSE;
}

char *PeekNextInput() {
    char *sz = nullptr;
    AcquireSpinLock(&g_uInputLock);
    if (!IsListEmpty(&g_InputEventList)) {
        sz = CONTAINING_STRUCT(g_InputEventList.pNext, INPUT_EVENT, sLinks)->szInput;
    }
    ReleaseSpinLock(&g_uInputLock);
    return sz;
}

char *ReadNextInput() {
    char *sz = nullptr;
    AcquireSpinLock(&g_uInputLock);
    if (LIST_LINKS *pLinks = RemoveHeadList(&g_InputEventList)) {
        INPUT_EVENT *pEvent = CONTAINING_STRUCT(pLinks, INPUT_EVENT, sLinks);
        AtomicWrite(&g_uNumInputEvents, AtomicRead(&g_uNumInputEvents) - 1);
        sz = pEvent->szInput;
        SystemFreeMemory(pEvent);
    }
    ReleaseSpinLock(&g_uInputLock);
    return sz;
}

char *BlockingReadInput() {
    for (;;) {
        while (AtomicRead(&g_uNumInputEvents) == 0 && AtomicRead(&g_fExitProgram) == 0) {
            // Nothing more can come: shut down as after "quit".
            if (InputIsExhausted() == TRUE) {
                AtomicWrite(&g_fExitProgram, TRUE);
                break;
            }
            WaitForInput();
        }
        if (AtomicRead(&g_fExitProgram) == TRUE) return nullptr;
        char *sz = ReadNextInput();
        if (sz != nullptr && sz[0] != '\0') return sz;
        if (sz != nullptr) SystemFreeMemory(sz);
    }
}

uint32_t NumberOfPendingInputEvents() {
    uint32_t u = AtomicRead(&g_uNumInputEvents);
    if (u == 0 && InputIsExhausted() == TRUE) return INPUT_ENDED_COUNT;
    return u;
}
