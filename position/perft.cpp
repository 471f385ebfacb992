// Perft: counting the move generator's tree.
#include "position/perft.h"

COMMAND(PerftCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}
