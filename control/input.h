// The input queue: lines from standard input (or "--command" and scripts),
// cut at ";" and handed to the main thread in order.
#pragma once

#include "system/types.h"

struct INPUT_EVENT {
    LIST_LINKS sLinks;
    // The part's text; none for a line refused as too long, which stands in
    // the queue by its length so that its refusal is answered in turn.
    char *szInput;
    size_t uRefusedLength;
};

// The count that the queue shows once standard input has ended and every
// queued line has been taken.
inline constexpr uint32_t INPUT_ENDED_COUNT = 0xFFFFFFFF;

void PushNewInput(char *szText);
void InitInputSystemInBatchMode();
uint32_t InitInputSystemWithDedicatedThread();
uint32_t InputThreadEntry(uint32_t uUnused);
char *PeekNextInput();
char *BlockingReadInput();
char *ReadNextInput();
uint32_t NumberOfPendingInputEvents();

// TRUE once standard input has ended and nothing is left in the queue.
FLAG InputIsExhausted();
// Nothing more can come once the input is exhausted, which counts as "quit":
// sets the exit flag then. TRUE when the exit flag is set.
FLAG ExitAtEndOfInput();
// TRUE when the first word of a line begins with "quit" (any case).
FLAG IsQuitLine(const char *szLine);

// Empties the queue without an input thread (tests and start-up).
void ResetInputQueue();
