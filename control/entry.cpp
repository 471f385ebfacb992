// The program's entry point.
#include "control/main.h"

int main(int argc, char *argv[]) { EngineMain(argc, argv); }
