// Engine variables and the set command.
#include "control/vars.h"

COMMAND(SetCommand) {
    (void)szInput;
    (void)argc;
    (void)pos;
    NotImplemented(argv[0]);
}

