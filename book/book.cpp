// The opening book.
#include "book/book.h"

uint32_t g_uBookProbeFailures = 0;
uint32_t g_fTournamentMode = FALSE;

MOVE BookMove(POSITION *, uint32_t) { return NULLMOVE; }

void InitializeOpeningBook() {}
void ResetOpeningBook() { g_uBookProbeFailures = 0; }
void CleanupOpeningBook() {}

COMMAND(BookCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}
