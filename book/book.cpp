// The opening book.
#include "book/book.h"

void InitializeOpeningBook() {}
void ResetOpeningBook() {}
void CleanupOpeningBook() {}

COMMAND(BookCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}
