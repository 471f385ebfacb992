// Interior-node recognizers of simple endgames.
#include "search/recogn.h"

void InitializeInteriorNodeRecognizers() {}
