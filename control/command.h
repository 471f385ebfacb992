// The command parser: one queued line becomes a move, a command or a position.
#pragma once

#include "position/board.h"
#include "system/types.h"

inline constexpr uint32_t MAX_ARGS = 32;

typedef void (*PARSER_HANDLER)(char *szInput, uint32_t argc, char *argv[], POSITION *pos);

struct PARSER_TABLE_ROW {
    const char *szName;
    PARSER_HANDLER pHandler;
    FLAG fRunsWhileSearching;
    FLAG fHiddenFromHelp;
    FLAG fProtocolCommand;
    const char *szHelp;
};

// The signature every command handler has.
#define COMMAND(name) void name(char *szInput, uint32_t argc, char *argv[], POSITION *pos)

extern const PARSER_TABLE_ROW g_ParserTable[];
extern const uint32_t g_uParserTableRows;

void ParseUserInput(FLAG fSearching);
// Handles one line that does not come from the queue (a script's), changed in place, as if typed while waiting.
void ParseLine(char *szLine);

// Splits szLine in place into at most MAX_ARGS tokens; returns the count.
uint32_t TokenizeLine(char *szLine, char *argv[MAX_ARGS]);

// Answers a command whose work is not available in this build.
void NotImplemented(const char *szCommand);

COMMAND(HelpCommand);

// Sets the stop bit, then gives helper threads a moment to go idle.
void StopSearchAndWaitForHelpers();
