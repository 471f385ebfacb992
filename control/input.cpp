// The input queue and the input thread.
#include "control/input.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "control/main.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#include "system/wake.h"

static LIST_LINKS g_InputEventList = {&g_InputEventList, &g_InputEventList};
static uint32_t g_uNumInputEvents = 0;
static SPINLOCK g_uInputLock = 0;
// Set by the input thread when standard input ended or it left after "quit".
static uint32_t g_fInputThreadEnded = FALSE;

// The longest line read from standard input, besides its line end.
static constexpr size_t MAX_INPUT_LINE_CHARS = 255;
// Such a line, its "\r" and "\n" and the terminator.
static constexpr size_t INPUT_BUFFER_CHARS = MAX_INPUT_LINE_CHARS + 3;
// A read error is retried this many times in a row, a little apart, before
// standard input counts as ended.
static constexpr uint32_t MAX_READ_ERRORS = 10;
static constexpr uint32_t READ_ERROR_PAUSE_MICROSECONDS = 10000;

// The main thread sleeps until a line is queued or the input ends; it looks
// again this often in case something else changed what it waits for.
static constexpr std::chrono::milliseconds INPUT_RECHECK_TIME{50};

// The main thread sleeps here while it waits for a line.
static WAKE_SIGNAL &g_InputChanged = NewWakeSignal();

// Wakes the main thread if it waits for a line; called after the change.
static void SignalInput() { WakeSleepers(g_InputChanged); }

// Sleeps until a line is queued or the input ends.
static void WaitForInput() {
    SleepUntil(
        g_InputChanged,
        [] {
            return AtomicRead(&g_uNumInputEvents) != 0 || AtomicRead(&g_fExitProgram) != 0 ||
                   AtomicRead(&g_fInputThreadEnded) != 0;
        },
        INPUT_RECHECK_TIME);
}

FLAG IsQuitLine(const char *szLine) {
    while (*szLine && isspace(static_cast<unsigned char>(*szLine))) szLine++;
    return (strncasecmp(szLine, "quit", 4) == 0) ? TRUE : FALSE;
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
        const FLAG fQuit = IsQuitLine(p);

        AcquireSpinLock(&g_uInputLock);
        InsertTailList(&g_InputEventList, &pEvent->sLinks);
        AtomicWrite(&g_uNumInputEvents, AtomicRead(&g_uNumInputEvents) + 1);
        ReleaseSpinLock(&g_uInputLock);

        // Checking here, before anything runs, makes "quit" take effect at once.
        if (fQuit == TRUE) AtomicWrite(&g_fExitProgram, TRUE);
        SignalInput();

        if (pSemi == nullptr || pSemi[1] == '\0') break;
        p = pSemi + 1;
    }
}

// Queues the refusal of a line too long to read in place of the line.
static void PushRefusedLine(size_t uLength) {
    INPUT_EVENT *pEvent = static_cast<INPUT_EVENT *>(SystemAllocateMemory(sizeof(INPUT_EVENT)));
    pEvent->uRefusedLength = uLength;
    AcquireSpinLock(&g_uInputLock);
    InsertTailList(&g_InputEventList, &pEvent->sLinks);
    AtomicWrite(&g_uNumInputEvents, AtomicRead(&g_uNumInputEvents) + 1);
    ReleaseSpinLock(&g_uInputLock);
    SignalInput();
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

enum READ_RESULT { READ_LINE, READ_END, READ_ERROR };

// One line of standard input into szLine with its line feed; *puLength is the
// length of the whole line besides its line end ("\n" or "\r\n"), and only
// a line of at most MAX_INPUT_LINE_CHARS characters is stored whole.
static READ_RESULT ReadInputLine(char (&szLine)[INPUT_BUFFER_CHARS], size_t *puLength) {
    size_t n = 0;
    int ch = EOF;
    int chLast = EOF;
    while ((ch = getc(stdin)) != EOF && ch != '\n') {
        // Room for one more character than the longest line: its "\r".
        if (n <= MAX_INPUT_LINE_CHARS) szLine[n] = static_cast<char>(ch);
        n++;
        chLast = ch;
    }
    if (ch == EOF && n == 0) return ferror(stdin) ? READ_ERROR : READ_END;
    *puLength = (chLast == '\r') ? n - 1 : n;
    if (*puLength <= MAX_INPUT_LINE_CHARS) {
        if (ch == '\n') szLine[n++] = '\n';
        szLine[n] = '\0';
    }
    return READ_LINE;
}

uint32_t InputThreadEntry(uint32_t) {
    char szLine[INPUT_BUFFER_CHARS];
    uint32_t uErrors = 0;
    while (AtomicRead(&g_fExitProgram) != TRUE) {
        size_t uLength = 0;
        const READ_RESULT eResult = ReadInputLine(szLine, &uLength);
        if (eResult == READ_LINE) {
            uErrors = 0;
            // Nothing of a line that does not fit runs: a part of it could be any command.
            if (uLength > MAX_INPUT_LINE_CHARS) {
                PushRefusedLine(uLength);
            } else {
                PushNewInput(szLine);
            }
            continue;
        }
        Trace("INPUT THREAD SAW: null from fgets! (ferror=%u, feof=%u)\n", ferror(stdin) ? 1u : 0u,
              feof(stdin) ? 1u : 0u);
        if (eResult == READ_END) {
            Trace("INPUT THREAD: got end-of-file on stdin, exiting.\n");
            break;
        }
        // An error that stays (standard input is a directory, say) ends the input.
        if (++uErrors >= MAX_READ_ERRORS) {
            Trace("INPUT THREAD: %u read errors in a row on stdin, taken as end-of-file.\n", uErrors);
            break;
        }
        Trace("INPUT THREAD: got file error on stdin, trying to continue.\n");
        clearerr(stdin);
        SystemDeferExecution(READ_ERROR_PAUSE_MICROSECONDS);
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

FLAG ExitAtEndOfInput() {
    if (InputIsExhausted() == TRUE) AtomicWrite(&g_fExitProgram, TRUE);
    return (AtomicRead(&g_fExitProgram) != 0) ? TRUE : FALSE;
}

// The oldest line's text, removed from the queue when fRemove, or none when
// the queue is empty. Refused lines met at the head are answered on the way.
static char *TakeOldestLine(bool fRemove) {
    for (;;) {
        char *sz = nullptr;
        size_t uRefusedLength = 0;
        AcquireSpinLock(&g_uInputLock);
        if (!IsListEmpty(&g_InputEventList)) {
            INPUT_EVENT *pEvent = CONTAINING_STRUCT(g_InputEventList.pNext, INPUT_EVENT, sLinks);
            sz = pEvent->szInput;
            uRefusedLength = pEvent->uRefusedLength;
            if (fRemove || uRefusedLength != 0) {
                RemoveEntryList(&pEvent->sLinks);
                AtomicWrite(&g_uNumInputEvents, AtomicRead(&g_uNumInputEvents) - 1);
                SystemFreeMemory(pEvent);
            }
        }
        ReleaseSpinLock(&g_uInputLock);
        if (uRefusedLength == 0) return sz;
        Trace("Error (line too long: %zu characters, at most %zu)\n", uRefusedLength, MAX_INPUT_LINE_CHARS);
    }
}

char *PeekNextInput() { return TakeOldestLine(false); }

char *ReadNextInput() { return TakeOldestLine(true); }

char *BlockingReadInput() {
    for (;;) {
        while (AtomicRead(&g_uNumInputEvents) == 0 && ExitAtEndOfInput() != TRUE) {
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
