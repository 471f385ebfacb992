// Random positions of chosen material for the recognizer and tablebase tests.
#include "recogn_support.h"

#include <algorithm>

#include "eval_support.h"
#include "position_support.h"
#include "search/recogn.h"

static const char ARMY_LETTERS[2][5] = {{'p', 'n', 'b', 'r', 'q'}, {'P', 'N', 'B', 'R', 'Q'}};

// A random placement of the two armies (kings apart, pawns off the back ranks) that the FEN reader
// accepts, or "" when no try was accepted.
std::string RandomPlacement(std::mt19937 &rng, const ARMY (&army)[2], uint32_t uToMove) {
    std::uniform_int_distribution<uint32_t> square(0, 63);
    for (uint32_t uTry = 0; uTry < 200; uTry++) {
        std::vector<std::pair<COOR, char>> pieces;
        bool rgfTaken[64] = {};
        auto take = [&](bool fPawn) {
            for (;;) {
                uint32_t u = square(rng);
                if (rgfTaken[u] || (fPawn && (u < 8 || u >= 56))) continue;
                rgfTaken[u] = true;
                return static_cast<COOR>(((u >> 3) << 4) | (u & 7));
            }
        };
        COOR cWhiteKing = take(false), cBlackKing = take(false);
        int32_t iFiles = static_cast<int32_t>(FILE_OF(cWhiteKing)) - static_cast<int32_t>(FILE_OF(cBlackKing));
        int32_t iRows = static_cast<int32_t>(cWhiteKing >> 4) - static_cast<int32_t>(cBlackKing >> 4);
        if (iFiles >= -1 && iFiles <= 1 && iRows >= -1 && iRows <= 1) continue;
        pieces.push_back({cWhiteKing, 'K'});
        pieces.push_back({cBlackKing, 'k'});
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            for (uint32_t t = 0; t < 5; t++) {
                for (uint32_t u = 0; u < army[c].n[t]; u++) pieces.push_back({take(t == 0), ARMY_LETTERS[c][t]});
            }
        }
        std::string szFen = FenFromPieces(pieces, uToMove);
        POSITION pos;
        bool fAccepted = false;
        (void)CaptureTrace([&] { fAccepted = PositionFromFen(&pos, szFen); });
        if (fAccepted) return szFen;
    }
    return "";
}

// An army with the kinds of a signature: each kind present at least once, at most uMaxPieces pieces in all.
ARMY RandomArmy(std::mt19937 &rng, uint32_t uSig, uint32_t uMaxPieces, uint32_t uMaxPawns) {
    ARMY a = {};
    if (uSig & RECOGN_SIG_PAWNS) a.n[0] = std::uniform_int_distribution<uint32_t>(1, uMaxPawns)(rng);
    std::vector<uint32_t> kinds;
    for (uint32_t t = 1; t < 5; t++) {
        if (uSig & (1u << t)) kinds.push_back(t);
    }
    uint32_t uPieces = static_cast<uint32_t>(kinds.size());
    if (uPieces == 0) return a;
    // Fifteen men besides the king at most, as a position holds.
    const uint32_t uRoom = std::min(uMaxPieces, MAX_MEN - 1 - a.n[0]);
    uint32_t uTotal = std::uniform_int_distribution<uint32_t>(uPieces, std::max(uPieces, uRoom))(rng);
    for (uint32_t t : kinds) a.n[t] = 1;
    std::uniform_int_distribution<size_t> anyKind(0, kinds.size() - 1);
    for (uint32_t u = uPieces; u < uTotal; u++) a.n[kinds[anyKind(rng)]]++;
    return a;
}

