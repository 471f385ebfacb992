// Shared helpers of the position tests: table set-up, an independent board
// model read straight from FEN text with brute-force attack tests, position
// sources and a consistency check.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "position/board.h"

// Builds the start-up tables that positions need (keys, light squares, square relations, distances).
void InitializePositionTables();

// Runs fn with standard output captured; returns what it printed.
std::string CaptureTrace(const std::function<void()> &fn);

// A board read from FEN text by plain code, independent of the engine's reader.
struct ORACLE_BOARD {
    char rgcSquare[8][8];  // [rank index 0 = rank 1][file], '.' when empty, else the FEN letter
    uint32_t uToMove;
    std::string sCastle;
    std::string sEp;
    // The half-move clock when two whole counters follow, else -1.
    int64_t iHalfMoveClock;
};

// Reads a well-formed FEN (eight ranks of eight squares); false for anything else.
bool OracleFromFen(const std::string &sFen, ORACLE_BOARD *pBoard);

inline COOR OracleCoor(int iFile, int iRank) { return static_cast<COOR>(((7 - iRank) << 4) | iFile); }
inline int OracleFile(COOR c) { return static_cast<int>(c & 0x0F); }
inline int OracleRank(COOR c) { return 7 - static_cast<int>(c >> 4); }

// The piece code of a FEN letter ('.' gives EMPTY).
PIECE OraclePieceCode(char ch);
char OracleAt(const ORACLE_BOARD &b, COOR c);
// TRUE when the piece of FEN letter ch on cFrom attacks cTo on an otherwise empty board.
bool OracleReachesOnEmptyBoard(char ch, COOR cFrom, COOR cTo);
// Brute-force ray scan outward from the target.
bool OracleIsAttacked(const ORACLE_BOARD &b, COOR c, uint32_t uColor);
// The first piece beyond cKing on the line through cVacated (skipping it), when it is an enemy that attacks cKing.
COOR OracleExposesCheck(const ORACLE_BOARD &b, COOR cVacated, COOR cKing);
// Whether a double push just passed the FEN's en-passant square and the side to move can take there.
COOR OracleEpSquare(const ORACLE_BOARD &b);
// The castling rights that the FEN's letters and the placement allow.
uint32_t OracleCastleRights(const ORACLE_BOARD &b);

// The FEN fields of every line of tests/data/perft.epd.
std::vector<std::string> PerftFens();
// Positions from random play (tests/data/random_play.fen).
std::vector<std::string> RandomPlayFens();
// Random placements that keep the FEN rules apart from the check rule; reproducible from the seed.
std::vector<std::string> RandomPlacementFens(uint32_t uCount, uint32_t uSeed);
// Every source above, kept to the positions the reader accepts by the oracle's rules.
std::vector<std::string> VariedLegalFens();
// TRUE when the oracle says the FEN obeys every rule the reader enforces.
bool OracleAcceptsFen(const std::string &sFen);

// Checks every invariant of a position built by the reader; gtest failures name sWhat.
void ExpectConsistentPosition(const POSITION &pos, const std::string &sWhat);
