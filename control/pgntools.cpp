// Tools that turn PGN files into a best-move suite and a piece-square table.
#include "control/pgntools.h"

COMMAND(GeneratePositionAndBestMoveSuite) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

COMMAND(LearnPsqtFromPgn) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

