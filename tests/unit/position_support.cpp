// Shared helpers of the position tests.
#include "position_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "position/data.h"
#include "position/fen.h"
#include "position/sig.h"

// Supplies position tests with FEN samples, a plain letter-based board to compare the engine with,
// and a recount of a finished POSITION. FEN text comes from two data files and a seeded generator;
// OracleAcceptsFen parses it through OracleFromFen and keeps what passes its placement, count and
// check rules. The attack, en-passant and castling helpers work on ORACLE_BOARD letters and square
// arithmetic alone, without the engine's lookup tables. Those tables are built once per process
// behind a once_flag, so any number of tests may ask for them.
void InitializePositionTables() {
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        InitializeSigSystem();
        InitializeWhiteSquaresTable();
        InitializeVectorDeltaTable();
        InitializeDistanceTable();
    });
}

// gtest allows one stdout capture at a time, so fn must not start its own, and it must return
// normally for the capture to be closed.
std::string CaptureTrace(const std::function<void()> &fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

static std::vector<std::string> SplitWords(const std::string &s) {
    std::istringstream in(s);
    std::vector<std::string> v;
    std::string w;
    while (in >> w) v.push_back(w);
    return v;
}

// Fills pBoard as it parses, so after a false result the board may be half written and must not be
// used. The castling and en-passant words are stored as raw text; OracleCastleRights and
// OracleEpSquare interpret them later.
bool OracleFromFen(const std::string &sFen, ORACLE_BOARD *pBoard) {
    std::vector<std::string> words = SplitWords(sFen);
    if (words.size() < 4) return false;
    memset(pBoard->rgcSquare, '.', sizeof(pBoard->rgcSquare));
    int iRank = 7, iFile = 0;
    for (char ch : words[0]) {
        if (ch == '/') {
            // A rank must hold exactly eight files before its slash, and no slash may follow rank
            // 1. "7/" arrives here with iFile 7 and fails.
            if (iFile != 8 || iRank == 0) return false;
            iRank--;
            iFile = 0;
        } else if (ch >= '1' && ch <= '8') {
            // Neighbouring digits simply add up, so "44" is a full rank, while "p8" reaches 9 and
            // is refused.
            iFile += ch - '0';
            if (iFile > 8) return false;
        } else if (strchr("pnbrqkPNBRQK", ch) != nullptr) {
            if (iFile >= 8) return false;
            pBoard->rgcSquare[iRank][iFile++] = ch;
        } else {
            return false;
        }
    }
    // Catches text that ends early, either with fewer than eight ranks or with a short last rank.
    if (iRank != 0 || iFile != 8) return false;
    if (words[1] != "w" && words[1] != "b") return false;
    pBoard->uToMove = (words[1] == "w") ? WHITE : BLACK;
    pBoard->sCastle = words[2];
    pBoard->sEp = words[3];
    // At most seven digits pass, so the value stays within 9999999 and std::stoll cannot overflow.
    const auto IsCounter = [](const std::string &s) {
        return !s.empty() && s.size() < 8 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // Bad or missing counters do not reject the FEN. "12 30" gives 12, whereas "12" without a
    // second counter gives -1.
    pBoard->iHalfMoveClock = (words.size() >= 6 && IsCounter(words[4]) && IsCounter(words[5])) ? std::stoll(words[4]) : -1;
    return true;
}

// The code is the letter's index plus 2, so 'p' is 2, 'P' is 3, 'N' is 5 and 'K' is 13. The low
// bit is set for white, which the letter order must preserve.
PIECE OraclePieceCode(char ch) {
    static const char *LETTERS = "pPnNbBrRqQkK";
    // strchr also matches the terminating zero, so without the '\0' test that character would
    // yield code 14 instead of EMPTY.
    const char *p = (ch != '.' && ch != '\0') ? strchr(LETTERS, ch) : nullptr;
    return (p == nullptr) ? EMPTY : static_cast<PIECE>(p - LETTERS) + 2;
}

char OracleAt(const ORACLE_BOARD &b, COOR c) { return b.rgcSquare[OracleRank(c)][OracleFile(c)]; }

static bool IsWhiteLetter(char ch) { return ch >= 'A' && ch <= 'Z'; }

// Pure geometry: pieces in between are ignored, so for sliders the caller must know the line is
// clear. Pawns count by their captures, not their pushes.
bool OracleReachesOnEmptyBoard(char ch, COOR cFrom, COOR cTo) {
    int dx = OracleFile(cTo) - OracleFile(cFrom);
    int dy = OracleRank(cTo) - OracleRank(cFrom);
    int ax = std::abs(dx), ay = std::abs(dy);
    // Without this test a piece would attack its own square, since the bishop, rook, queen and
    // king conditions all hold for a zero step.
    if (ax == 0 && ay == 0) return false;
    switch (ch) {
    case 'P': return ax == 1 && dy == 1;
    case 'p': return ax == 1 && dy == -1;
    case 'N': case 'n': return (ax == 1 && ay == 2) || (ax == 2 && ay == 1);
    case 'B': case 'b': return ax == ay;
    case 'R': case 'r': return ax == 0 || ay == 0;
    case 'Q': case 'q': return ax == ay || ax == 0 || ay == 0;
    case 'K': case 'k': return ax <= 1 && ay <= 1;
    default: return false;
    }
}

// uColor is the attacking side. The occupant of c is never looked at, so the square may be empty
// or hold a piece of either colour.
bool OracleIsAttacked(const ORACLE_BOARD &b, COOR c, uint32_t uColor) {
    const int f = OracleFile(c), r = OracleRank(c);
    auto own = [&](char ch) { return ch != '.' && (IsWhiteLetter(ch) == (uColor == WHITE)); };
    auto at = [&](int ff, int rr) { return b.rgcSquare[rr][ff]; };
    auto onBoard = [](int ff, int rr) { return ff >= 0 && ff < 8 && rr >= 0 && rr < 8; };
    // Sliders and the king along the eight lines.
    static const int LINES[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (const auto &d : LINES) {
        const bool fDiagonal = d[0] != 0 && d[1] != 0;
        // Starting at 1 skips the target itself, and n doubles as the distance that limits a king
        // to one step.
        for (int n = 1;; n++) {
            int ff = f + n * d[0], rr = r + n * d[1];
            if (!onBoard(ff, rr)) break;
            char ch = at(ff, rr);
            if (ch == '.') continue;
            if (own(ch)) {
                char t = static_cast<char>(tolower(ch));
                if (t == 'q' || (t == 'b' && fDiagonal) || (t == 'r' && !fDiagonal) || (t == 'k' && n == 1)) {
                    return true;
                }
            }
            // The first piece met settles the line: if it does not attack along it, it shields the
            // target from everything behind, whatever its colour.
            break;
        }
    }
    static const int JUMPS[8][2] = {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}};
    for (const auto &d : JUMPS) {
        int ff = f + d[0], rr = r + d[1];
        // The onBoard test has to come first, because at() indexes the array without checking.
        if (onBoard(ff, rr) && own(at(ff, rr)) && tolower(at(ff, rr)) == 'n') return true;
    }
    // A white pawn attacks from one rank below, a black pawn from one rank above.
    const int iPawnRank = (uColor == WHITE) ? r - 1 : r + 1;
    const char chPawn = (uColor == WHITE) ? 'P' : 'p';
    for (int df : {-1, 1}) {
        if (onBoard(f + df, iPawnRank) && at(f + df, iPawnRank) == chPawn) return true;
    }
    return false;
}

// With a king on e1, cVacated e4 and a black rook on e8, the step is (0, 1); the walk passes e2
// and e3, skips e4, crosses e5 to e7 and returns e8.
COOR OracleExposesCheck(const ORACLE_BOARD &b, COOR cVacated, COOR cKing) {
    int dx = OracleFile(cVacated) - OracleFile(cKing);
    int dy = OracleRank(cVacated) - OracleRank(cKing);
    // A square that shares no rank, file or diagonal with the king cannot uncover a line to it.
    if ((dx == 0 && dy == 0) || !(dx == 0 || dy == 0 || std::abs(dx) == std::abs(dy))) return ILLEGAL_SQUARE;
    const int sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
    // The king's colour is taken from the board, so cKing must hold the king concerned.
    const char chKing = OracleAt(b, cKing);
    for (int f = OracleFile(cKing) + sx, r = OracleRank(cKing) + sy; f >= 0 && f < 8 && r >= 0 && r < 8;
         f += sx, r += sy) {
        COOR c = OracleCoor(f, r);
        if (c == cVacated) continue;
        char ch = b.rgcSquare[r][f];
        if (ch == '.') continue;
        const bool fEnemy = IsWhiteLetter(ch) != IsWhiteLetter(chKing);
        // The empty-board test is enough here, since every square passed was empty or is treated
        // as vacated. A friendly piece, or an enemy that does not attack this way, ends the
        // search.
        return (fEnemy && OracleReachesOnEmptyBoard(ch, c, cKing)) ? c : ILLEGAL_SQUARE;
    }
    return ILLEGAL_SQUARE;
}

// For "e6" with White to move, e5 must hold 'p', e6 and e7 must be empty, and a 'P' must stand on
// d5 or f5. Whether the capture would expose the taker's king is not considered.
COOR OracleEpSquare(const ORACLE_BOARD &b) {
    const std::string &s = b.sEp;
    if (s.size() < 2 || s[0] < 'a' || s[0] > 'h') return ILLEGAL_SQUARE;
    const int f = s[0] - 'a';
    const bool fWhite = b.uToMove == WHITE;
    if (s[1] != (fWhite ? '6' : '3')) return ILLEGAL_SQUARE;
    const int r = s[1] - '1';
    // The pushed pawn stands one rank beyond the square, seen from the side to move.
    const int iPushed = fWhite ? r - 1 : r + 1;
    const int iOrigin = fWhite ? r + 1 : r - 1;
    if (b.rgcSquare[iPushed][f] != (fWhite ? 'p' : 'P')) return ILLEGAL_SQUARE;
    if (b.rgcSquare[r][f] != '.' || b.rgcSquare[iOrigin][f] != '.') return ILLEGAL_SQUARE;
    const char chTaker = fWhite ? 'P' : 'p';
    // The file bounds keep the neighbour lookup inside the rank for pawns on the a and h files.
    bool fTaker = (f > 0 && b.rgcSquare[iPushed][f - 1] == chTaker) || (f < 7 && b.rgcSquare[iPushed][f + 1] == chTaker);
    return fTaker ? OracleCoor(f, r) : ILLEGAL_SQUARE;
}

// A right needs both its letter and the king and rook at home. Other characters, "-" included, add
// nothing, and a repeated letter sets the same bit again.
uint32_t OracleCastleRights(const ORACLE_BOARD &b) {
    uint32_t bv = 0;
    auto at = [&](const char *sz) { return b.rgcSquare[sz[1] - '1'][sz[0] - 'a']; };
    for (char ch : b.sCastle) {
        if (ch == 'K' && at("e1") == 'K' && at("h1") == 'R') bv |= CASTLE_WHITE_SHORT;
        if (ch == 'Q' && at("e1") == 'K' && at("a1") == 'R') bv |= CASTLE_WHITE_LONG;
        if (ch == 'k' && at("e8") == 'k' && at("h8") == 'r') bv |= CASTLE_BLACK_SHORT;
        if (ch == 'q' && at("e8") == 'k' && at("a8") == 'r') bv |= CASTLE_BLACK_LONG;
    }
    return bv;
}

bool OracleAcceptsFen(const std::string &sFen) {
    ORACLE_BOARD b;
    if (!OracleFromFen(sFen, &b)) return false;
    int rgCount[128] = {};
    COOR rgKing[2] = {ILLEGAL_SQUARE, ILLEGAL_SQUARE};
    for (int r = 0; r < 8; r++) {
        for (int f = 0; f < 8; f++) {
            char ch = b.rgcSquare[r][f];
            if (ch == '.') continue;
            rgCount[static_cast<unsigned char>(ch)]++;
            if ((ch == 'p' || ch == 'P') && (r == 0 || r == 7)) return false;
            if (ch == 'k') rgKing[BLACK] = OracleCoor(f, r);
            if (ch == 'K') rgKing[WHITE] = OracleCoor(f, r);
        }
    }
    // Besides the counts, this guarantees that both rgKing entries hold real squares before one is
    // used for the attack test.
    if (rgCount['k'] != 1 || rgCount['K'] != 1 || rgCount['p'] > 8 || rgCount['P'] > 8) return false;
    // Men of each colour, the king included.
    int iBlack = rgCount['p'] + rgCount['n'] + rgCount['b'] + rgCount['r'] + rgCount['q'] + 1;
    int iWhite = rgCount['P'] + rgCount['N'] + rgCount['B'] + rgCount['R'] + rgCount['Q'] + 1;
    // Eight pawns, seven pieces and a king make 16 and pass. Only totals are compared; extra
    // queens are not weighed against missing pawns.
    if (iBlack > 16 || iWhite > 16) return false;
    const uint32_t uOther = FLIP(b.uToMove);
    // The side that has just moved may not stand in check; the side to move may.
    return !OracleIsAttacked(b, rgKing[uOther], b.uToMove);
}

// The environment variable, when set, replaces the directory compiled into the test binary.
static std::string DataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    std::string s = (szDir != nullptr) ? szDir : QUORVEL_TEST_DATA;
    return s + "/" + szName;
}

// The first four words of each line, plus "0 1".
static std::vector<std::string> ReadFenFile(const char *szName) {
    // A file that cannot be opened yields an empty list rather than an error.
    std::ifstream in(DataPath(szName));
    std::vector<std::string> v;
    std::string sLine;
    while (std::getline(in, sLine)) {
        // Text from the first semicolon on is cut. Without one, find returns npos and substr keeps
        // the whole line.
        std::vector<std::string> words = SplitWords(sLine.substr(0, sLine.find(';')));
        if (words.size() < 4) continue;
        std::string sFen = words[0] + " " + words[1] + " " + words[2] + " " + words[3];
        // Counters already on the line are carried over; the fixed pair fills in only when there
        // are fewer than six words.
        sFen += (words.size() >= 6) ? " " + words[4] + " " + words[5] : " 0 1";
        v.push_back(sFen);
    }
    return v;
}

std::vector<std::string> PerftFens() { return ReadFenFile("perft.epd"); }
std::vector<std::string> RandomPlayFens() { return ReadFenFile("random_play.fen"); }

// All draws share one generator, so adding, removing or moving a pick call changes the positions
// that follow for the same seed.
std::vector<std::string> RandomPlacementFens(uint32_t uCount, uint32_t uSeed) {
    std::mt19937 rng(uSeed);
    // Returns 0 to n - 1, so n must be positive. The remainder avoids the standard distribution
    // classes, whose results may differ between libraries.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<std::string> v;
    while (v.size() < uCount) {
        char board[8][8];
        memset(board, '.', sizeof(board));
        // Redraws until the square is empty, with pawns kept to ranks 2 to 7. A side gets at most
        // 8 pawns, 15 pieces and a king, so free squares remain and the loop ends.
        auto freeSquare = [&](bool fPawn, int *pf, int *pr) {
            do {
                *pf = pick(8);
                *pr = fPawn ? 1 + pick(6) : pick(8);
            } while (board[*pr][*pf] != '.');
        };
        // Kings and rooks at home now and then, so castling rights survive.
        const bool fHome = pick(3) == 0;
        if (fHome) {
            board[0][4] = 'K';
            board[7][4] = 'k';
            for (int f : {0, 7}) {
                if (pick(3) != 0) board[0][f] = 'R';
                if (pick(3) != 0) board[7][f] = 'r';
            }
        } else {
            int f, r;
            freeSquare(false, &f, &r);
            board[r][f] = 'K';
            // The kings may land side by side; OracleAcceptsFen later drops such boards because
            // OracleIsAttacked counts a king one step away.
            freeSquare(false, &f, &r);
            board[r][f] = 'k';
        }
        // Some boards get a double push that can be taken en passant.
        const bool fWhite = pick(2) == 0;
        std::string sEp = "-";
        if (pick(4) == 0) {
            // An edge pawn has a single neighbouring file, so the taker goes to b for a and to g
            // for h; otherwise the side is drawn.
            const int f = pick(8), iTaker = (f == 0) ? 1 : (f == 7) ? 6 : f + (pick(2) ? 1 : -1);
            const int r = fWhite ? 4 : 3, iPassed = fWhite ? 5 : 2, iOrigin = fWhite ? 6 : 1;
            // If any of the four squares is taken, the field stays "-". The passed and origin
            // squares are not reserved afterwards, so later pieces may fill them and
            // OracleEpSquare then reports no capture.
            if (board[r][f] == '.' && board[r][iTaker] == '.' && board[iPassed][f] == '.' && board[iOrigin][f] == '.') {
                board[r][f] = fWhite ? 'p' : 'P';
                board[r][iTaker] = fWhite ? 'P' : 'p';
                sEp = "a6";
                sEp[0] = static_cast<char>('a' + f);
                sEp[1] = fWhite ? '6' : '3';
            }
        }
        // Density from bare kings to full armies.
        const int iMaxPieces = 1 + pick(15);
        for (int c = 0; c < 2; c++) {
            const int iPawns = pick(9);
            const int iPieces = pick(iMaxPieces + 1);
            // Home rooks and en-passant pawns already on the board count towards the drawn totals.
            // Nothing is removed: with iPawns 0, an en-passant pawn stays.
            int iPlacedPieces = 0, iPlacedPawns = 0;
            for (int r = 0; r < 8; r++) {
                for (int f = 0; f < 8; f++) {
                    char ch = board[r][f];
                    if (ch == '.' || ch == 'K' || ch == 'k' || IsWhiteLetter(ch) != (c == 0)) continue;
                    if (ch == 'P' || ch == 'p') {
                        iPlacedPawns++;
                    } else {
                        iPlacedPieces++;
                    }
                }
            }
            for (int i = iPlacedPawns; i < iPawns; i++) {
                int f, r;
                freeSquare(true, &f, &r);
                board[r][f] = c == 0 ? 'P' : 'p';
            }
            for (int i = iPlacedPieces; i < iPieces && i < 15; i++) {
                int f, r;
                freeSquare(false, &f, &r);
                char ch = "NBRQ"[pick(4)];
                board[r][f] = c == 0 ? ch : static_cast<char>(tolower(ch));
            }
        }
        std::string sBoard;
        // FEN lists rank 8 first, hence the downward loop. A run of empty squares is written
        // before the next letter or at the rank's end, so a lone king on the e-file gives "4K3".
        for (int r = 7; r >= 0; r--) {
            int iEmpty = 0;
            for (int f = 0; f < 8; f++) {
                if (board[r][f] == '.') {
                    iEmpty++;
                    continue;
                }
                if (iEmpty) sBoard += static_cast<char>('0' + iEmpty);
                iEmpty = 0;
                sBoard += board[r][f];
            }
            if (iEmpty) sBoard += static_cast<char>('0' + iEmpty);
            if (r) sBoard += '/';
        }
        std::string sCastle;
        for (const char *p = "KQkq"; *p != '\0'; p++) {
            // Letters are drawn without looking at the board, so some claim rights that
            // OracleCastleRights must refuse.
            if (pick(2)) sCastle.push_back(*p);
        }
        if (sCastle.empty()) sCastle = "-";
        // En-passant squares: some on a pawn that could have just pushed, some anywhere.
        if (sEp == "-" && pick(2) == 0) {
            const int r = fWhite ? 4 : 3;
            const char chPushed = fWhite ? 'p' : 'P';
            std::vector<int> files;
            for (int f = 0; f < 8; f++) {
                if (board[r][f] == chPushed) files.push_back(f);
            }
            if (!files.empty()) {
                sEp = "a6";
                // The list must not be empty here, because pick(0) would divide by zero.
                sEp[0] = static_cast<char>('a' + files[pick(static_cast<int>(files.size()))]);
                sEp[1] = fWhite ? '6' : '3';
            }
        } else if (sEp == "-" && pick(4) == 0) {
            // Any square from a1 to h8 can come up, including ones such as c4 for which
            // OracleEpSquare returns ILLEGAL_SQUARE.
            sEp = "a1";
            sEp[0] = static_cast<char>('a' + pick(8));
            sEp[1] = static_cast<char>('1' + pick(8));
        }
        std::string sFen = sBoard + (fWhite ? " w " : " b ") + sCastle + " " + sEp + " " +
                           std::to_string(pick(120)) + " " + std::to_string(1 + pick(90));
        v.push_back(sFen);
    }
    return v;
}

// The placement count is the number tried, not the number returned: random boards may hold too
// many men or leave the wrong king in check, and the filter drops them.
std::vector<std::string> VariedLegalFens() {
    static const uint32_t RANDOM_PLACEMENTS = 3000;
    static const uint32_t PLACEMENT_SEED = 20251221;
    std::vector<std::string> v;
    for (const auto &source : {PerftFens(), RandomPlayFens(), RandomPlacementFens(RANDOM_PLACEMENTS, PLACEMENT_SEED)}) {
        for (const std::string &s : source) {
            if (OracleAcceptsFen(s)) v.push_back(s);
        }
    }
    return v;
}

// Recounts everything from the squares, then compares it with the stored lists, counts, material
// and signatures. The ASSERT checks leave the function at once and guard values used as indexes or
// codes afterwards; the EXPECT checks let it go on.
void ExpectConsistentPosition(const POSITION &pos, const std::string &sWhat) {
    SCOPED_TRACE(sWhat);
    uint32_t rgPawns[2] = {}, rgPieces[2] = {}, rgByType[2][8] = {}, rgMaterial[2] = {}, rgLight[2] = {};
    for (COOR c = 0; c < 128; c++) {
        const SQUARE &sq = pos.rgSquare[c];
        if (!IS_ON_BOARD(c)) {
            // The twin cells hold attack words only; the reader leaves them clear.
            EXPECT_EQ(sq.bvAttacks[0], 0u);
            EXPECT_EQ(sq.bvAttacks[1], 0u);
            continue;
        }
        PIECE p = sq.pPiece;
        if (IS_EMPTY(p)) continue;
        ASSERT_TRUE(IS_VALID_PIECE(p)) << "code " << p << " at " << c;
        uint32_t uColor = PIECE_COLOR(p);
        if (IS_PAWN(p)) {
            ASSERT_LT(sq.uListIndex, MAX_PAWNS);
            // The square's list index and the list entry must point at each other, so a stale
            // index on either side shows up.
            EXPECT_EQ(pos.cPawnList[uColor][sq.uListIndex], c);
            EXPECT_NE(RANK_OF(c), 1u);
            EXPECT_NE(RANK_OF(c), 8u);
            rgPawns[uColor]++;
        } else {
            ASSERT_LT(sq.uListIndex, MAX_PIECES);
            EXPECT_EQ(pos.cPieceList[uColor][sq.uListIndex], c);
            if (IS_KING(p)) {
                // The king owns slot 0 of its piece list, which the later king lookup relies on.
                EXPECT_EQ(sq.uListIndex, 0u);
            }
            rgPieces[uColor]++;
            rgByType[uColor][PIECE_TYPE(p)]++;
            // Indexed by PIECE_TYPE and written out separately, so a change to the material values
            // in POSITION needs the same change here. The king's value is part of the piece
            // material.
            static const uint32_t VALUES[8] = {0, 100, 300, 300, 500, 975, 32767, 0};
            rgMaterial[uColor] += VALUES[PIECE_TYPE(p)];
            // Row plus file is even on light squares: a8 is cell 0x00 with sum 0, and a1 is 0x70
            // with sum 7, which is dark.
            if (IS_BISHOP(p) && (((c >> 4) + (c & 0xF)) % 2) == 0) rgLight[uColor]++;
        }
    }
    for (uint32_t u = BLACK; u <= WHITE; u++) {
        EXPECT_EQ(pos.uPawnCount[u], rgPawns[u]);
        EXPECT_EQ(pos.uPawnMaterial[u], 100 * rgPawns[u]);
        // Slot 0 holds the total of all non-pawns, king included; pawns are counted separately, so
        // the PAWN slot stays zero.
        EXPECT_EQ(pos.uPieceCount[u][0], rgPieces[u]);
        for (PIECE t = KNIGHT; t <= KING; t++) EXPECT_EQ(pos.uPieceCount[u][t], rgByType[u][t]);
        EXPECT_EQ(pos.uPieceCount[u][PAWN], 0u);
        EXPECT_EQ(pos.uPieceCount[u][7], 0u);
        EXPECT_EQ(pos.uPieceCount[u][KING], 1u);
        EXPECT_EQ(pos.uPieceMaterial[u], rgMaterial[u]);
        EXPECT_EQ(pos.uLightSqBishopCount[u], rgLight[u]);
        ASSERT_TRUE(IS_ON_BOARD(pos.cPieceList[u][0]));
        EXPECT_EQ(pos.rgSquare[pos.cPieceList[u][0]].pPiece, RELATIVE_PIECE(KING, u));
        // Walks the full array, not just the used part: entries past the count must be
        // ILLEGAL_SQUARE, with no gaps before it.
        for (uint32_t i = 0; i < MAX_PAWNS; i++) {
            if (i < pos.uPawnCount[u]) {
                ASSERT_TRUE(IS_ON_BOARD(pos.cPawnList[u][i]));
                EXPECT_EQ(pos.rgSquare[pos.cPawnList[u][i]].pPiece, RELATIVE_PIECE(PAWN, u));
            } else {
                EXPECT_EQ(pos.cPawnList[u][i], ILLEGAL_SQUARE);
            }
        }
        for (uint32_t i = 0; i < MAX_PIECES; i++) {
            if (i < pos.uPieceCount[u][0]) {
                ASSERT_TRUE(IS_ON_BOARD(pos.cPieceList[u][i]));
                PIECE p = pos.rgSquare[pos.cPieceList[u][i]].pPiece;
                EXPECT_EQ(PIECE_COLOR(p), u);
                EXPECT_FALSE(IS_PAWN(p));
            } else {
                EXPECT_EQ(pos.cPieceList[u][i], ILLEGAL_SQUARE);
            }
        }
        // A FEN does not record whether a side has castled, so the flag must start clear.
        EXPECT_FALSE(pos.fCastled[u]);
    }
    // Each sum is cast to signed before subtracting; an unsigned difference would wrap whenever
    // Black has more material.
    EXPECT_EQ(pos.iMaterialBalance[WHITE],
              static_cast<int32_t>(pos.uPawnMaterial[WHITE] + pos.uPieceMaterial[WHITE]) -
                  static_cast<int32_t>(pos.uPawnMaterial[BLACK] + pos.uPieceMaterial[BLACK]));
    EXPECT_EQ(pos.iMaterialBalance[BLACK], -pos.iMaterialBalance[WHITE]);
    // Both stored signatures must equal a fresh computation from the position.
    EXPECT_EQ(pos.u64NonPawnSig, ComputeSig(&pos));
    EXPECT_EQ(pos.u64PawnSig, ComputePawnSig(&pos));
    EXPECT_LE(pos.uToMove, WHITE);
    EXPECT_LE(pos.bvCastleRights, CASTLE_ALL);
    EXPECT_LE(pos.uFiftyMoveCount, static_cast<uint32_t>(FEN_NUMBER_CAP));
    if (pos.cEpSquare != ILLEGAL_SQUARE) {
        ASSERT_TRUE(IS_ON_BOARD(pos.cEpSquare));
        // The square lies behind the opponent's pushed pawn: rank 6 when White is to move, rank 3
        // when Black is.
        EXPECT_EQ(RANK_OF(pos.cEpSquare), (pos.uToMove == WHITE) ? 6u : 3u);
    }
}
