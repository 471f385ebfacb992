// PGN: the written record, games cut out of files, and game texts replayed
// into the official game, checked against chess.js's replay of tests/data/games.pgn.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "control/main.h"
#include "game_fixture.h"
#include "moves_support.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/pgn.h"
#include "position/piece.h"
#include "position/san.h"
#include "position_support.h"
#include "system/unix.h"

namespace {

// Checks PGN in both directions: the official game is dumped as text, and texts are cut out of
// files and replayed into it. PlaySan and Load change that one global game, and GameSans, the
// header and the root's signature show what became of it, so a test must save what it wants to
// compare before it loads again. Dump and Load also capture printed messages, and an empty capture
// means that nothing was reported. ReadAllGames sends text through a temporary file to reach the
// file reader. Data files come from QUORVEL_TEST_DATA in the environment when that is set,
// otherwise from the compiled-in directory.
std::string DataPath(const char *szName) {
    const char *szDir = getenv("QUORVEL_TEST_DATA");
    return std::string((szDir != nullptr) ? szDir : QUORVEL_TEST_DATA) + "/" + szName;
}

class Pgn : public OfficialGameTest {};

void PlaySan(const std::vector<std::string> &moves) {
    for (const std::string &s : moves) {
        // Each move is parsed against the current root, so the list must be in playing order. A
        // failed ASSERT leaves only this helper; the calling test goes on.
        const MOVE mv = ParseMoveSan(s.c_str(), GetRootPosition());
        ASSERT_TRUE(mv.uMove != NULLMOVE_WORD && OfficiallyMakeMove(mv, 0)) << s;
    }
}

std::vector<std::string> GameSans() {
    std::vector<std::string> v;
    // A null record marks the end of the game and stops the loop.
    for (uint32_t n = 0; const GAME_MOVE *p = GetNthOfficialMoveRecord(n); n++) v.push_back(p->szMoveInSan);
    return v;
}

std::string Dump() { return CaptureTrace(DumpPgn); }

// LoadPgn with its messages kept; *pfOk gets its answer.
std::string Load(const std::string &sGame, FLAG *pfOk) {
    return CaptureTrace([&] { *pfOk = LoadPgn(sGame.c_str()); });
}

// A file holding the text, positioned at its start.
FILE *FileWith(const std::string &sText) {
    // The system removes a tmpfile when it is closed, so callers only need fclose.
    FILE *p = tmpfile();
    fwrite(sText.data(), 1, sText.size(), p);
    rewind(p);
    return p;
}

std::vector<std::string> ReadAllGames(const std::string &sText) {
    FILE *pFile = FileWith(sText);
    std::vector<std::string> v;
    // Each game arrives in a buffer that the caller owns: it is copied into the vector, then
    // released with SystemFreeMemory. Null means that no further game was found.
    while (char *sz = ReadNextGameFromPgnFile(pFile)) {
        v.push_back(sz);
        SystemFreeMemory(sz);
    }
    fclose(pFile);
    return v;
}

std::vector<std::string> Lines(const std::string &s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    // getline drops the line feeds and adds no entry after the last one, so a text ending in two
    // line feeds gives exactly one empty string at the end.
    for (std::string sLine; std::getline(in, sLine);) v.push_back(sLine);
    return v;
}

TEST_F(Pgn, DumpPgnWritesTagsMovesAndResult) {
    PlaySan({"e4", "e5", "Nf3"});
    const std::vector<std::string> lines = Lines(Dump());
    // Seven tags, an empty line, the movetext and a closing empty line make ten. Date and time
    // change from run to run, so only their form is matched.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "[Event \"Computer Chess Game\"]");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[Date "\d{4}\.\d\d\.\d\d"\])"))) << lines[1];
    EXPECT_EQ(lines[2], "[Round \"0\"]");
    EXPECT_EQ(lines[3], "[White \"?\"]");
    EXPECT_EQ(lines[4], "[Black \"?\"]");
    EXPECT_EQ(lines[5], "[Result \"*\"]");
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(R"(\[Time "\d+:\d\d:\d\d"\])"))) << lines[6];
    EXPECT_EQ(lines[7], "");
    // A space follows each move and another precedes each number, hence the two spaces before
    // "2.".
    EXPECT_EQ(lines[8], " 1. e4 e5  2. Nf3 *");
    EXPECT_EQ(lines[9], "");
}

TEST_F(Pgn, ElevenMovesToALine) {
    // Twelve half-moves, one more than a line takes: d4 is the eleventh and ends the first line
    // with its trailing space, and d5 moves to the next line together with the result.
    PlaySan({"Nf3", "Nf6", "Ng1", "Ng8", "Nc3", "Nc6", "Nb1", "Nb8", "e4", "e5", "d4", "d5"});
    SetGameResultAndDescription(RESULT_WHITE_WON, nullptr);
    const std::vector<std::string> lines = Lines(Dump());
    // The first empty line separates the tags from the movetext, so the checks do not depend on
    // how many tags were written.
    const auto it = std::find(lines.begin(), lines.end(), "");
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*(it + 1), " 1. Nf3 Nf6  2. Ng1 Ng8  3. Nc3 Nc6  4. Nb1 Nb8  5. e4 e5  6. d4 ");
    EXPECT_EQ(*(it + 2), "d5 1-0");
    EXPECT_EQ(*(it + 3), "");
    EXPECT_EQ(it + 4, lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Result \"1-0\"]"), lines.end());
}

TEST_F(Pgn, RatingsAndSetUpTagsOnlyWhenThereIsSomethingToSay) {
    // With the engine as black, the opponent's 2100 belongs to white, and the engine's own rating
    // of 0 must produce no tag.
    g_Options.eGameMode = GAME_MODE_ENGINE_BLACK;
    SetMyRating(0);
    SetOpponentsRating(2100);
    std::string s = Dump();
    EXPECT_NE(s.find("[WhiteElo \"2100\"]\n"), std::string::npos);
    EXPECT_EQ(s.find("BlackElo"), std::string::npos);
    EXPECT_EQ(s.find("FEN"), std::string::npos);
    // Setting a new root also drops the ratings: the second dump is expected to have no Elo tag at
    // all.
    ASSERT_TRUE(SetRootPosition("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"));
    PlaySan({"Kd7", "e4"});
    s = Dump();
    EXPECT_EQ(s.find("Elo"), std::string::npos);
    EXPECT_NE(s.find("[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n"), std::string::npos);
    // A game set up with black to move starts with black's move, without a number.
    EXPECT_NE(s.find("\n\nKd7  1. e4 *\n"), std::string::npos) << s;
}

TEST_F(Pgn, TagValuesAndTheCommentAreEscapedAndReadBack) {
    g_Options.eGameMode = GAME_MODE_ENGINE_WHITE;
    SetMyName();
    SetOpponentsName("A \"quoted\" back\\slash, Jr.");
    PlaySan({"f3", "e5", "g4", "Qh4"});
    SetGameResultAndDescription(RESULT_BLACK_WON, "{Black mates {really}}");
    const std::string s = Dump();
    EXPECT_NE(s.find("[White \"quorvel\"]\n"), std::string::npos);
    EXPECT_NE(s.find("[Black \"A \\\"quoted\\\" back\\\\slash, Jr.\"]\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" 1. f3 e5  2. g4 Qh4# {Black mates (really)} 0-1\n\n"), std::string::npos) << s;

    FLAG fOk = FALSE;
    EXPECT_EQ(Load(s, &fOk), "");
    EXPECT_TRUE(fOk);
    EXPECT_EQ(GameSans(), (std::vector<std::string>{"f3", "e5", "g4", "Qh4#"}));
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[BLACK].szName, "A \"quoted\" back\\slash, Jr.");
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[WHITE].szName, "quorvel");
    EXPECT_EQ(GetGameResult(), RESULT_BLACK_WON);
    EXPECT_STREQ(g_GameData.sHeader.szResultComment, "PGN game");
}

// Random games from the fixture's positions: what DumpPgn writes, LoadPgn plays again.
TEST_F(Pgn, WrittenGamesReadBackMoveForMove) {
    std::mt19937 gen(5);
    const std::vector<std::string> fens = PerftFens();
    for (uint32_t uGame = 0; uGame < 30; uGame++) {
        const bool fFromStart = uGame % 3 == 0;
        // Games 0, 3, 6 and so on begin at the initial position. The others step through the
        // fixture list by 13, so game 4 takes index 52 modulo the list's size.
        const std::string sFen = fFromStart ? STARTING_POSITION_IN_FEN : fens[(uGame * 13) % fens.size()];
        ASSERT_TRUE(SetRootPosition(sFen.c_str()));
        auto ctx = std::make_unique<LIGHTWEIGHT_SEARCHER_CONTEXT>();
        for (uint32_t uPly = 0; uPly < 100; uPly++) {
            // The context is rebuilt for every ply because the move is made on the official game,
            // which leaves this copy one move behind.
            InitializeLightweightSearcherContext(GetRootPosition(), ctx.get());
            const POSITION *pos = &ctx->sPosition;
            GenerateMoves(ctx.get(), NULLMOVE, InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
            const std::vector<MOVE> legal = LegalAmong(ctx.get(), CurrentMoves(ctx.get()));
            // Without a legal move the game ends before its 100 plies, so mates and stalemates get
            // written too.
            if (legal.empty()) break;
            ASSERT_TRUE(OfficiallyMakeMove(legal[std::uniform_int_distribution<size_t>(0, legal.size() - 1)(gen)], 0));
        }
        // The results cycle through -1, 0 and 1. The cast must come before the subtraction, or 0 -
        // 1 would wrap around as an unsigned number. The unpaired braces test that the comment
        // cannot end early.
        SetGameResultAndDescription(static_cast<int32_t>(uGame % 3) - 1, "a comment } with { braces");
        // Moves and end signature are saved here because Load replaces the official game they are
        // compared with.
        const std::vector<std::string> played = GameSans();
        const uint64_t u64End = SIG(GetRootPosition());
        const std::string sPgn = Dump();

        FLAG fOk = FALSE;
        EXPECT_EQ(Load(sPgn, &fOk), "") << sPgn;
        EXPECT_TRUE(fOk);
        EXPECT_EQ(GameSans(), played) << sPgn;
        EXPECT_EQ(SIG(GetRootPosition()), u64End);
        EXPECT_EQ(GetGameResult(), static_cast<int32_t>(uGame % 3) - 1);
        // And cut out of a file holding it twice, the second time without an empty line after it.
        const std::vector<std::string> games = ReadAllGames(sPgn + sPgn.substr(0, sPgn.size() - 1));
        ASSERT_EQ(games.size(), 2u);
        for (const std::string &sGame : games) {
            EXPECT_EQ(Load(sGame, &fOk), "");
            EXPECT_EQ(GameSans(), played);
        }
    }
}

// One line of tests/data/games.txt: what chess.js makes of the matching game.
struct EXPECTED_GAME {
    uint32_t uPlies;
    std::string sFen, sWhite, sBlack, sResult;
};

std::vector<EXPECTED_GAME> ExpectedGames() {
    std::ifstream in(DataPath("games.txt"));
    std::vector<EXPECTED_GAME> v;
    for (std::string sLine; std::getline(in, sLine);) {
        std::vector<std::string> f;
        std::istringstream fields(sLine);
        for (std::string s; std::getline(fields, s, '|');) f.push_back(s);
        // The fields are plies, final FEN, white, black and result. A line without exactly five is
        // skipped, including one whose last field is empty, since getline does not report that
        // field; the caller's check for 40 games would reveal the gap.
        if (f.size() == 5) v.push_back({static_cast<uint32_t>(std::stoul(f[0])), f[1], f[2], f[3], f[4]});
    }
    return v;
}

int32_t ResultCode(const std::string &s) {
    if (s == "1-0") return RESULT_WHITE_WON;
    if (s == "0-1") return RESULT_BLACK_WON;
    if (s == "1/2-1/2") return RESULT_DRAW;
    // Everything else, "*" included, means that there is no result.
    return RESULT_NONE;
}

// Comments, nested variations, ";" comments, glyphs, lines past the buffer,
// glued move numbers, 0-0, "e.p.", escaped tags, set-up positions, movetext
// straight after the tags, and a last game without a line feed.
TEST_F(Pgn, TheGamesFileReplaysAsChessJsDoes) {
    const std::vector<EXPECTED_GAME> expected = ExpectedGames();
    ASSERT_EQ(expected.size(), 40u);
    FILE *pFile = fopen(DataPath("games.pgn").c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    // Both files are walked in step, so the order of lines in games.txt must match the order of
    // games in games.pgn.
    for (const EXPECTED_GAME &e : expected) {
        char *szGame = ReadNextGameFromPgnFile(pFile);
        ASSERT_NE(szGame, nullptr);
        FLAG fOk = FALSE;
        EXPECT_EQ(Load(szGame, &fOk), "") << szGame;
        EXPECT_TRUE(fOk);
        EXPECT_EQ(GameSans().size(), e.uPlies) << szGame;
        // The expected data holds no move list, so the number of plies and the signature of the
        // final position stand in for it.
        const POSITION end = PositionFromFen(e.sFen);
        EXPECT_EQ(SIG(GetRootPosition()), SIG(&end)) << e.sFen;
        EXPECT_STREQ(g_GameData.sHeader.sPlayer[WHITE].szName, e.sWhite.c_str());
        EXPECT_STREQ(g_GameData.sHeader.sPlayer[BLACK].szName, e.sBlack.c_str());
        EXPECT_EQ(GetGameResult(), ResultCode(e.sResult));
        SystemFreeMemory(szGame);
    }
    // After the fortieth game the reader must find nothing more, which catches a game that was cut
    // in two.
    EXPECT_EQ(ReadNextGameFromPgnFile(pFile), nullptr);
    fclose(pFile);
}

// The moves of each game of a file of chess.js replays, one game a line:
// <half-moves>|...|<the moves, blank-separated>.
std::vector<std::vector<std::string>> ChessJsMoveLists(const char *szFile) {
    std::ifstream in(DataPath(szFile));
    std::vector<std::vector<std::string>> v;
    for (std::string sLine; std::getline(in, sLine);) {
        std::istringstream words(sLine.substr(sLine.rfind('|') + 1));
        v.push_back({std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()});
        EXPECT_EQ(std::to_string(v.back().size()), sLine.substr(0, sLine.find('|')));
    }
    return v;
}

// Games full of moves that name their file or rank ("B4b6" among them), checks
// and mates: each is read to its end, and every record's text is chess.js's,
// check and mate marks included, although the file's marks are stripped on reading.
TEST_F(Pgn, DisambiguatedMovesChecksAndMatesAreReadAndRecordedAsChessJsWritesThem) {
    const std::vector<std::vector<std::string>> expected = ChessJsMoveLists("san_games.txt");
    ASSERT_EQ(expected.size(), 16u);
    FILE *pFile = fopen(DataPath("san_games.pgn").c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    uint32_t uByRank = 0, uMates = 0;
    for (const std::vector<std::string> &sans : expected) {
        char *szGame = ReadNextGameFromPgnFile(pFile);
        ASSERT_NE(szGame, nullptr);
        FLAG fOk = FALSE;
        EXPECT_EQ(Load(szGame, &fOk), "");
        EXPECT_TRUE(fOk);
        EXPECT_EQ(GameSans(), sans);
        SystemFreeMemory(szGame);
        for (const std::string &s : sans) {
            uByRank += isupper(static_cast<unsigned char>(s[0])) && isdigit(static_cast<unsigned char>(s[1]));
            uMates += s.back() == '#';
        }
    }
    fclose(pFile);
    EXPECT_GE(uByRank, 20u);
    EXPECT_GE(uMates, 4u);
}

TEST_F(Pgn, VariationsCommentsAndGlyphsAreNotPlayed) {
    // Parentheses inside comments must not count towards nesting. In the fourth row the one in
    // braces and the one after the semicolon are both ignored, so the final "))" closes both
    // variations and 2.Nf3 is played in the main line.
    const struct {
        const char *szMovetext;
        std::vector<std::string> moves;
        // False when the text holds a move that cannot be played; the list then names the moves
        // before it.
        bool fPlaysAll;
    } CASES[] = {
        {"1. e4 (1. d4 d5 (1... Nf6 2. c4 (2. Nf3)) 2. c4) 1... e5 *", {"e4", "e5"}, true},
        {"1. e4 ; 1... c5 is the Sicilian\n1... e5 $1 2. Nf3 $14 $200 Nc6 *", {"e4", "e5", "Nf3", "Nc6"}, true},
        {"1. e4 {a (comment) ; with 2. d4} e5 2.Nf3 Nc6 3.Bb5!? a6?! *", {"e4", "e5", "Nf3", "Nc6", "Bb5", "a6"}, true},
        {"1.e4 e5 (1...c5 {open (} 2.Nf3 (2.c3 ; a ) b\n d5)) 2.Nf3 *", {"e4", "e5", "Nf3"}, true},
        {"1. e4 d5 2. e5 f5 3. exf6 e.p. e6 4. f4 0-0-0 *", {"e4", "d5", "e5", "f5", "exf6", "e6", "f4"}, false},
        {"\n%escaped line 1. d4\n1. e4 *", {"e4"}, true},
        {"1. Nf3 Nf6 2. g3 g6 3. Bg2 Bg7 4. 0-0 0-0 5. d3 *",
         {"Nf3", "Nf6", "g3", "g6", "Bg2", "Bg7", "O-O", "O-O", "d3"},
         true},
    };
    for (const auto &c : CASES) {
        FLAG fOk = FALSE;
        const std::string sOut = Load(std::string("[White \"w\"]\n[Black \"b\"]\n\n") + c.szMovetext, &fOk);
        const std::vector<std::string> played = GameSans();
        // Black has moved only pawns in that row, so queen, bishop and knight still stand between
        // king and rook.
        if (!c.fPlaysAll) {
            // 0-0-0 is not legal there: the moves before it stay played.
            EXPECT_FALSE(fOk);
            EXPECT_EQ(sOut, "Error in PGN(?)  Can't play move \"0-0-0\"\n");
        } else {
            EXPECT_TRUE(fOk) << c.szMovetext << sOut;
            EXPECT_EQ(sOut, "");
        }
        // The comparison uses the game's own notation: castling written with zeros comes back as
        // "O-O", and "Bb5!?" as "Bb5".
        EXPECT_EQ(played, c.moves) << c.szMovetext;
    }
}

TEST_F(Pgn, AFenTagSetsTheGameUp) {
    FLAG fOk = FALSE;
    EXPECT_EQ(Load("[Event \"e\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1... Kd7 2. e4 *", &fOk),
              "");
    EXPECT_TRUE(fOk);
    EXPECT_EQ(GameSans(), (std::vector<std::string>{"Kd7", "e4"}));
    ASSERT_NE(g_GameData.sHeader.szInitialFen, nullptr);
    EXPECT_STREQ(g_GameData.sHeader.szInitialFen, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    // A FEN the reader refuses: nothing is played, the game is the start position.
    const std::string sOut = Load("[FEN \"4k3/8/8/8/8/8/8/K3K3 w - - 0 1\"]\n\n1. e4 *", &fOk);
    // White has kings on a1 and e1. The refused FEN stops the load before the movetext, so e4
    // stays unplayed although it is legal in the start position.
    EXPECT_FALSE(fOk);
    // The reader says why first.
    const std::string sError = "Error in PGN(?)  Can't set up position \"4k3/8/8/8/8/8/8/K3K3 w - - 0 1\"\n";
    // Without this check a shorter output would make the subtraction below wrap around.
    ASSERT_GE(sOut.size(), sError.size());
    EXPECT_EQ(sOut.substr(sOut.size() - sError.size()), sError);
    EXPECT_EQ(GameSans().size(), 0u);
    const POSITION start = PositionFromFen(STARTING_POSITION_IN_FEN);
    EXPECT_EQ(SIG(GetRootPosition()), SIG(&start));
}

TEST_F(Pgn, AMoveThatCannotBePlayedStopsTheGame) {
    FLAG fOk = TRUE;
    const std::string sOut = Load("[White \"Dazozoru, G.\"]\n[Result \"1/2-1/2\"]\n\n1. e4 e5 2. Ke3 Nf6 *", &fOk);
    EXPECT_FALSE(fOk);
    EXPECT_EQ(sOut, "Error in PGN(?)  Can't play move \"Ke3\"\n");
    EXPECT_EQ(GameSans(), (std::vector<std::string>{"e4", "e5"}));
    EXPECT_STREQ(g_GameData.sHeader.sPlayer[WHITE].szName, "Dazozoru, G.");
    // The result comes from the tag and not from the "*" after the moves, and it is kept although
    // the game broke off at Ke3.
    EXPECT_EQ(GetGameResult(), RESULT_DRAW);
    EXPECT_STREQ(g_GameData.sHeader.szResultComment, "PGN game");
    // The draw of the previous load must not linger: "*" leaves neither a result nor a
    // description.
    EXPECT_EQ(Load("[Result \"*\"]\n\n1. e4 *", &fOk), "");
    EXPECT_EQ(GetGameResult(), RESULT_NONE);
    EXPECT_EQ(g_GameData.sHeader.szResultComment, nullptr);
    // A token that is no move, and a long one, are named in the message (at most 15 characters).
    EXPECT_EQ(Load("1. e4 resigns *", &fOk), "Error in PGN(?)  Can't play move \"resigns\"\n");
    // The message keeps "Nf3" and twelve of the z's, fifteen characters in all.
    EXPECT_EQ(Load("1. Nf3zzzzzzzzzzzzzzzzzzzzzzzzzzzzz *", &fOk),
              "Error in PGN(?)  Can't play move \"Nf3zzzzzzzzzzzz\"\n");
}

TEST_F(Pgn, GamesAreCutAtEmptyLinesAndAtTheNextGamesTags) {
    // Both texts end with the line feed of their movetext, so a returned game equals them only if
    // the separating empty line is left out.
    const std::string g1 = "[Event \"1\"]\n[White \"a\"]\n\n1. e4 e5 *\n";
    const std::string g2 = "[Event \"2\"]\n\n1. d4 *\n";
    EXPECT_EQ(ReadAllGames(g1 + "\n" + g2 + "\n"), (std::vector<std::string>{g1, g2}));
    // Text before the first tag, and between games, is passed over.
    EXPECT_EQ(ReadAllGames("junk\n\n" + g1 + "\n{stray}\n\n" + g2), (std::vector<std::string>{g1, g2}));
    // The last game may end without an empty line, or without a line feed.
    EXPECT_EQ(ReadAllGames(g1 + "\n" + g2.substr(0, g2.size() - 1)),
              (std::vector<std::string>{g1, g2.substr(0, g2.size() - 1)}));
    // Movetext straight after the tags, and the next game's tags straight after the movetext.
    const std::string g3 = "[Event \"3\"]\n1. c4 *\n";
    // The first game has no empty line anywhere, so only the tag line that follows its movetext
    // can end it.
    EXPECT_EQ(ReadAllGames(g3 + g1 + "\n"), (std::vector<std::string>{g3, g1}));
    // Lines with "\r\n" ends, and lines of blanks, count as empty.
    EXPECT_EQ(ReadAllGames("[Event \"4\"]\r\n \t\r\n1. e4 *\r\n  \r\n" + g2).size(), 2u);
    EXPECT_EQ(ReadAllGames("").size(), 0u);
    // Movetext without a tag before it does not make a game.
    EXPECT_EQ(ReadAllGames("\n\n1. e4 e5\n").size(), 0u);
}

TEST_F(Pgn, LinesLongerThanTheBufferStayInTheirGame) {
    // A run of blanks fills whole pieces of the line, and a "[" starts a piece of it.
    const std::string sBlanks(5000, ' ');
    // This bracket stands inside a comment in the middle of a line, so it must not be taken for
    // the start of another game.
    std::string sComment = "{" + std::string(2046, 'x') + "[Event \"no tag\"] }";
    const std::string g1 = "[Event \"1\"]\n\n1. e4" + sBlanks + "e5 " + sComment + " 2. Nf3 *\n";
    // The blanks after the tag belong to its line and must come back unchanged, while the empty
    // line after them still counts as one.
    const std::string g2 = "[Event \"2\"]" + std::string(3000, ' ') + "\n\n1. d4 *\n";
    const std::vector<std::string> games = ReadAllGames(g1 + "\n" + g2 + "\n");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0], g1);
    EXPECT_EQ(games[1], g2);
    FLAG fOk = FALSE;
    EXPECT_EQ(Load(games[0], &fOk), "");
    EXPECT_EQ(GameSans(), (std::vector<std::string>{"e4", "e5", "Nf3"}));
}

// An export's clock and evaluation comments laid out by pgn-extract, so that
// lines start with "[%clk" inside a comment: every game is read whole, and
// replays as chess.js replays it.
TEST_F(Pgn, CommentsWrappedOverLineBreaksStayInTheirGame) {
    const std::vector<std::vector<std::string>> expected = ChessJsMoveLists("clock_games.txt");
    ASSERT_EQ(expected.size(), 2u);
    FILE *pFile = fopen(DataPath("clock_games.pgn").c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    for (const std::vector<std::string> &sans : expected) {
        char *szGame = ReadNextGameFromPgnFile(pFile);
        ASSERT_NE(szGame, nullptr);
        EXPECT_NE(strstr(szGame, "\n[%clk"), nullptr) << "the fixture wraps its comments";
        FLAG fOk = FALSE;
        EXPECT_EQ(Load(szGame, &fOk), "") << szGame;
        EXPECT_TRUE(fOk);
        EXPECT_EQ(GameSans(), sans);
        EXPECT_EQ(GetGameResult(), RESULT_DRAW);
        SystemFreeMemory(szGame);
    }
    EXPECT_EQ(ReadNextGameFromPgnFile(pFile), nullptr);
    fclose(pFile);
}

// Where a game ends when comments run over lines: a "[" that starts a line
// inside a brace comment is the comment's; a ";" comment opens nothing; an
// empty line ends a game even inside an open comment.
TEST_F(Pgn, TheCutterFollowsBraceCommentsAcrossLines) {
    const std::string sNext = "[Event \"next\"]\n\n1. d4 *\n";
    const struct {
        const char *szCase;
        std::string sGame;
    } CASES[] = {
        {"a tag-like line inside a comment", "[Event \"1\"]\n\n1. e4 {\n[%clk 0:05:00] } e5 {a\n[b] {c\n} 2. Nf3 *\n"},
        {"a comment opened twice on a line", "[Event \"2\"]\n\n1. e4 {x} {\n[y]\n} e5 *\n"},
        {"movetext straight after the tags", "[Event \"3\"]\n1. e4 {\n[%clk 0:05:00] } e5 *\n"},
        {"braces in a tag value open nothing", "[Event \"{4\"]\n\n1. e4 e5 *\n"},
        {"a brace in a \";\" comment opens nothing", "[Event \"5\"]\n\n1. e4 ; {\ne5 *\n"},
        {"a \";\" inside a comment is the comment's", "[Event \"6\"]\n\n1. e4 { ; \n[x] } e5 *\n"},
        {"an unclosed comment ends at the empty line", "[Event \"7\"]\n\n1. e4 { open\n[x]\n"},
    };
    for (const auto &c : CASES) {
        // The next game's tags end the game, unless it is inside an open comment.
        EXPECT_EQ(ReadAllGames(c.sGame + "\n" + sNext), (std::vector<std::string>{c.sGame, sNext})) << c.szCase;
        const bool fOpen = c.sGame.find(" open") != std::string::npos;
        if (!fOpen) {
            EXPECT_EQ(ReadAllGames(c.sGame + sNext), (std::vector<std::string>{c.sGame, sNext})) << c.szCase;
        }
    }
    FLAG fOk = FALSE;
    EXPECT_EQ(Load(CASES[0].sGame, &fOk), "");
    EXPECT_EQ(GameSans(), (std::vector<std::string>{"e4", "e5", "Nf3"}));
}

// Damaged game texts: whatever happens, no crash, and the official game stays consistent.
TEST_F(Pgn, DamagedTextsNeverBreakTheReader) {
    static const char ALPHABET[] = "[]{}()\";$%.0123456789-+#=xOKQRBNPabcdefgh \n\t\\e/*";
    std::mt19937 gen(3);
    // The bounds are inclusive and sizeof counts the terminating null, so the last letter is at
    // sizeof minus two.
    std::uniform_int_distribution<size_t> letter(0, sizeof(ALPHABET) - 2);
    for (uint32_t n = 0; n < (DEBUG_BUILD ? 300u : 3000u); n++) {
        std::string sText;
        // The length is drawn once, when the loop starts, and may be 0, so empty texts are tried
        // as well.
        for (size_t u = std::uniform_int_distribution<size_t>(0, 300)(gen); u > 0; u--) sText += ALPHABET[letter(gen)];
        FLAG fOk = FALSE;
        // The answer is ignored, since a damaged text may load or fail; what counts is the state
        // of the root afterwards.
        Load(sText, &fOk);
        ExpectConsistentPosition(*GetRootPosition(), sText);
        // The same text also goes through the file reader, and whatever games it cuts out are
        // loaded in turn.
        for (const std::string &sGame : ReadAllGames(sText)) Load(sGame, &fOk);
    }
}

}  // namespace
