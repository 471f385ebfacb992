// Engine variables and the set command.
#pragma once

#include "control/command.h"

// Run after "set" has handled a row with a value; the result is not used.
typedef FLAG (*USER_VAR_CHANGE)();
// Reads a word that its owner keeps to itself (the row's pValue is then nullptr).
typedef uint32_t (*USER_VAR_READ)();

// One named setting. The type letter says how it is shown and set: an
// upper-case letter (or "*") can be changed, a lower-case letter is read-only.
//   B flag, U unsigned, I signed, S text buffer, * owned text, m move,
//   d double, H unsigned power of two.
struct USER_VAR_ROW {
    const char *szName;
    const char *szType;
    void *pValue;
    USER_VAR_CHANGE pOnChange;
    USER_VAR_READ pRead;
};

inline constexpr uint32_t NUM_USER_VARS = 38;
// Characters of a value that a text buffer keeps.
inline constexpr size_t MAX_STORED_VALUE_CHARS = 127;
// Longest value that a text setting accepts at all.
inline constexpr size_t MAX_VALUE_CHARS = 255;

extern const USER_VAR_ROW g_UserVarList[NUM_USER_VARS];

// "set" on any table of rows: lists, shows or changes the rows the name matches.
void SetUserVariables(const USER_VAR_ROW *pTable, uint32_t uRows, uint32_t argc, char *argv[]);

COMMAND(SetCommand);
