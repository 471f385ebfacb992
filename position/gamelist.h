// The official game: the root position, the moves played since it was set,
// and the header with the players, the result and the start position.
#pragma once

#include "position/board.h"
#include "position/pgn.h"

// One player of the game; the texts are owned heap copies or nullptr.
struct GAME_PLAYER {
    char *szName;
    char *szDescription;
    FLAG fIsComputer;
    uint32_t uRating;
};

// Result codes of a game.
inline constexpr int32_t RESULT_WHITE_WON = 1;
inline constexpr int32_t RESULT_BLACK_WON = -1;
inline constexpr int32_t RESULT_DRAW = 0;
inline constexpr int32_t RESULT_NONE = 2;
inline constexpr int32_t RESULT_UNKNOWN_TEXT = 4;

struct GAME_HEADER {
    char *szGameDescription;
    char *szLocation;
    GAME_PLAYER sPlayer[2];
    FLAG fGameIsRated;
    int32_t iResult;
    char *szResultComment;
    // The text the game was set up from; nullptr for the standard start text.
    char *szInitialFen;
};

// One move played, with its texts computed on the position before it.
struct GAME_MOVE {
    LIST_LINKS sLinks;
    uint32_t uNumber;
    MOVE mv;
    char *szMoveInSan;
    char *szMoveInIcs;
    char *szFenBeforeMove;
    int32_t iMoveScore;
    uint64_t u64SigAfterMove;
    uint64_t u64SigBeforeMove;
    uint32_t fInUse;
};

// The header and the moves in the order played (a zeroed head is an empty list).
struct GAME_DATA {
    GAME_HEADER sHeader;
    LIST_LINKS sMoveList;
};

inline constexpr uint32_t MOVE_POOL_SLOTS = 256;

extern GAME_DATA g_GameData;
extern GAME_MOVE g_MovePool[MOVE_POOL_SLOTS];
extern uint32_t g_uMoveNumber[2];
extern uint32_t g_uToMove;

POSITION *GetRootPosition();
// Starts a new game from the FEN text; FALSE, with root and game unchanged, when it is refused.
FLAG SetRootPosition(const char *szFen);
// Plays mv when it is legal in the root position; FALSE, with nothing changed, when it is not.
FLAG OfficiallyMakeMove(MOVE mv, int32_t iScore);
// Takes the last move back; FALSE when there is none.
FLAG OfficiallyTakebackMove();
// The n-th move from the first (n = 0), or nullptr.
GAME_MOVE *GetNthOfficialMoveRecord(uint32_t n);
// Repetitions among the positions after the moves since the last capture or pawn move.
FLAG DoesSigAppearInOfficialGameList(uint64_t u64Sig);
uint32_t CountOccurrancesOfSigInOfficialGameList(uint64_t u64Sig);
// TRUE when the root position has occurred exactly three times in that tail.
FLAG IsLegalDrawByRepetition();
void SetGameResultAndDescription(int32_t iResult, const char *szDescription);
int32_t GetGameResult();
uint32_t GetMoveNumber(uint32_t uColor);
uint32_t GetMyColor();
uint32_t GetOpponentsColor();
// Moves the engine's player record to the colour it is about to play.
void TellGamelistThatIPlayColor(uint32_t uColor);
void SetMyName();
void SetOpponentsName(const char *szName);
void SetMyRating(uint32_t uRating);
void SetOpponentsRating(uint32_t uRating);
void DumpGameList();
void MakeStatusLine();
// Empties the game, header included, without touching the root position.
void ResetGameList();
void FreeGameMove(GAME_MOVE *pMove);
// Frees every move and header text and zeroes the whole game.
void FreeGameList();
// A copy of the text without leading blanks and with only letters, digits,
// blanks and "-.,()" kept, in a static buffer of 256 bytes.
const char *CleanupString(const char *sz);
