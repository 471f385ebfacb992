// The tablebase access layer on generated table files: every value read back through the six
// operations and the probe, colours reversed through the negative table number and the invert
// flag, what registration takes and what it skips, reads that stop at a file's end, and the lock.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "control/main.h"
#include "egtb_support.h"
#include "eval_support.h"
#include "moves_support.h"
#include "pipe_watchdog.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position_support.h"
#include "search/context.h"
#include "search/egtb.h"
#include "search/probe.h"
#include "search/recogn.h"
#include "system/lock.h"
#include "tbgen/tbwrite.h"

namespace {

// The probe's counters and the square list of each colour (indexed WHITE, BLACK) of some men.
struct PROBE_LISTS {
    uint32_t rgCounters[EGTB_NUM_COUNTERS];
    uint32_t rgList[2][EGTB_SQUARE_SLOTS];
};

PROBE_LISTS ListsOf(const TB_MAN *pMen, uint32_t uMen) {
    PROBE_LISTS l = {};
    uint32_t rgUsed[2][KING + 1] = {};
    for (uint32_t m = 0; m < uMen; m++) {
        const TB_MAN &man = pMen[m];
        if (man.uType == KING) {
            l.rgList[man.uColor][EGTB_KING_SLOT] = man.uSquare;
            continue;
        }
        l.rgList[man.uColor][EGTB_SLOTS_PER_TYPE * (man.uType - 1) + rgUsed[man.uColor][man.uType]++] = man.uSquare;
        l.rgCounters[((man.uColor == WHITE) ? 0 : EGTB_NUM_COUNTERS / 2) + man.uType - 1]++;
    }
    return l;
}

MATERIAL Reversed(const MATERIAL &m) {
    MATERIAL r;
    for (size_t i = 0; i < EGTB_NUM_COUNTERS; i++) r[i] = m[(i + EGTB_NUM_COUNTERS / 2) % EGTB_NUM_COUNTERS];
    return r;
}

// Whether the lock was free; it is free afterwards either way, so that a test goes on.
bool LockIsFree() {
    const bool fFree = TryAcquireSpinLock(&g_uEgtbLock) == FALSE;
    ReleaseSpinLock(&g_uEgtbLock);
    return fFree;
}

class TablebaseFiles : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        InitializeInteriorNodeRecognizers();
        s_pTables = new ScratchTables({THREE_MEN_ENDINGS, std::end(THREE_MEN_ENDINGS)});
    }
    static void TearDownTestSuite() {
        delete s_pTables;
        s_pTables = nullptr;
    }

    // Probes a FEN; the score stays at the sentinel when the probe fails.
    FLAG Probe(const std::string &sFen, int32_t *piScore) {
        m_ec.Load(sFen);
        *piScore = UNTOUCHED;
        return ProbeEGTB(m_ec.ctx(), piScore);
    }

    // Probes every uStride-th position of a table, both sides to move, and checks its score against
    // the probed scores after each of its moves (the engine's move generator), its mates and its
    // stalemates; the number of positions checked.
    uint32_t CheckScoresFollowFromMoves(const SOLVED_TABLE &t, EGTB_INDEX uStride) {
        uint32_t uPositions = 0, uWrong = 0;
        for (uint32_t uSide : {EGTB_WHITE_TO_MOVE, EGTB_BLACK_TO_MOVE}) {
            for (EGTB_INDEX index = 0; index < t.sLayout.uEntries; index += uStride) {
                TB_MAN men[EGTB_MAX_MEN];
                if (t.rgValues[uSide][index] == EGTB_VALUE_UNKNOWN || !MenOfIndex(t.sLayout, index, WHITE, men)) continue;
                uPositions++;
                const std::string sFen = FenOfMen(men, t.sLayout.uMen, (uSide == EGTB_WHITE_TO_MOVE) ? WHITE : BLACK);
                m_ec.Load(sFen);
                SEARCHER_THREAD_CONTEXT *ctx = m_ec.ctx();
                int32_t iScore = UNTOUCHED;
                const FLAG fProbed = ProbeEGTB(ctx, &iScore);
                const FLAG fInCheck = InCheck(&ctx->sPosition, ctx->sPosition.uToMove);
                (void)GenerateMoves(ctx, NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
                // Mated now, or stalemated, unless a move does better.
                int32_t iBest = fInCheck ? -INFINITE_SCORE : 0;
                bool fAnyMove = false;
                for (MOVE mv : CurrentMoves(ctx)) {
                    if (!MakeMove(ctx, mv)) continue;
                    int32_t iAfter = 0;
                    // Only the kings left: a draw, with no table.
                    const bool fKings = ctx->sPosition.uPieceCount[WHITE][0] + ctx->sPosition.uPieceCount[BLACK][0] +
                                            ctx->sPosition.uPawnCount[WHITE] + ctx->sPosition.uPawnCount[BLACK] == 2;
                    const bool fKnown = fKings || ProbeEGTB(ctx, &iAfter);
                    UnmakeMove(ctx, mv);
                    if (!fKnown) {
                        ADD_FAILURE() << sFen << ": no table after " << MoveText(mv);
                        return uPositions;
                    }
                    // A mate one ply further away, seen from the other side.
                    const int32_t iMine = (iAfter < 0) ? -iAfter - 1 : (iAfter > 0) ? -iAfter + 1 : 0;
                    iBest = fAnyMove ? std::max(iBest, iMine) : iMine;
                    fAnyMove = true;
                }
                if ((fProbed != TRUE || iScore != iBest) && uWrong++ < 10) {
                    ADD_FAILURE() << sFen << ": probed " << iScore << ", after the moves " << iBest;
                }
            }
        }
        EXPECT_EQ(uWrong, 0u);
        return uPositions;
    }

    static constexpr int32_t UNTOUCHED = 0x5A5A;
    static ScratchTables *s_pTables;
    EvalContext m_ec;
};
ScratchTables *TablebaseFiles::s_pTables = nullptr;

}  // namespace

TEST_F(TablebaseFiles, StartUpFindsTheThreeMenTables) {
    RegisteredPath path(s_pTables->Path());
    EXPECT_EQ(path.Output(), "Found 3-men endgame tablebases.\n\n");
    EXPECT_EQ(path.Result(), TRUE);
    EXPECT_EQ(EgtbMenCount(), 3u);
    for (const char *szEnding : THREE_MEN_ENDINGS) {
        const MATERIAL m = Ending(szEnding);
        const int32_t iTable = IDescFindFromCounters(m.data());
        EXPECT_GT(iTable, 0) << szEnding;
        EXPECT_EQ(IDescFindFromCounters(Reversed(m).data()), -iTable) << szEnding;
        EXPECT_EQ(FRegisteredFun(iTable, EGTB_WHITE_TO_MOVE), TRUE) << szEnding;
        EXPECT_EQ(FRegisteredFun(iTable, EGTB_BLACK_TO_MOVE), TRUE) << szEnding;
    }
    EXPECT_EQ(IDescFindFromCounters(Ending("kqkr").data()), 0);
}

// Every stored value of every table through L_TbtProbeTable; every position, as it stands and with
// the colours reversed, through the index routine and through ProbeEGTB.
TEST_F(TablebaseFiles, EveryValueComesBackThroughTheLayerAndTheProbe) {
    RegisteredPath path(s_pTables->Path());
    uint32_t uPositions = 0, uMismatches = 0;
    for (const char *szEnding : THREE_MEN_ENDINGS) {
        const MATERIAL m = Ending(szEnding);
        const SOLVED_TABLE &t = SharedGenerator().Table(m);
        const int32_t iTable = IDescFindFromCounters(m.data());
        ASSERT_GT(iTable, 0) << szEnding;
        for (uint32_t uSide : {EGTB_WHITE_TO_MOVE, EGTB_BLACK_TO_MOVE}) {
            const EGTB_INDEX_FUN pfnIndex = PfnIndCalcFun(iTable, uSide);
            ASSERT_NE(pfnIndex, nullptr);
            for (EGTB_INDEX index = 0; index < t.sLayout.uEntries; index++) {
                const int32_t v = t.rgValues[uSide][index];
                ASSERT_EQ(L_TbtProbeTable(iTable, uSide, index), v) << szEnding << " " << index;
                if (v == EGTB_VALUE_UNKNOWN) continue;
                uPositions++;
                for (uint32_t uFirst : {WHITE, BLACK}) {
                    TB_MAN men[EGTB_MAX_MEN];
                    ASSERT_TRUE(MenOfIndex(t.sLayout, index, uFirst, men));
                    const PROBE_LISTS l = ListsOf(men, t.sLayout.uMen);
                    EXPECT_EQ(pfnIndex(l.rgList[uFirst], l.rgList[FLIP(uFirst)], EGTB_NO_EP_SQUARE, uFirst == BLACK), index);
                    const uint32_t uToMove = ((uSide == EGTB_WHITE_TO_MOVE) == (uFirst == WHITE)) ? WHITE : BLACK;
                    const std::string sFen = FenOfMen(men, t.sLayout.uMen, uToMove);
                    int32_t iScore;
                    if (Probe(sFen, &iScore) != TRUE || iScore != ScoreOfStoredValue(v)) {
                        if (uMismatches++ < 10) ADD_FAILURE() << sFen << " stored " << v << " probed " << iScore;
                    }
                }
            }
        }
    }
    EXPECT_EQ(uMismatches, 0u);
    EXPECT_GT(uPositions, 200000u);
    EXPECT_TRUE(LockIsFree());
}

// Every position's probed score follows from the probed scores after each of its moves, as the
// engine's own move generator finds them, and its mates and stalemates: so no value is wrong.
TEST_F(TablebaseFiles, EveryScoreFollowsFromTheScoresAfterEachMove) {
    RegisteredPath path(s_pTables->Path());
    uint32_t uPositions = 0;
    for (const char *szEnding : THREE_MEN_ENDINGS) {
        uPositions += CheckScoresFollowFromMoves(SharedGenerator().Table(Ending(szEnding)), 1);
    }
    EXPECT_GT(uPositions, 200000u);
}

namespace {

std::string ReadFile(const std::string &sFile) {
    std::ifstream in(sFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &sFile, const std::string &sBytes) {
    std::ofstream out(sFile, std::ios::binary | std::ios::trunc);
    out << sBytes;
}

}  // namespace

// A bad file is skipped with one line and never registered; the sound files beside it are.
TEST_F(TablebaseFiles, RegistrationSkipsDamagedTruncatedForeignAndCompressedFiles) {
    const std::string sKrk = ReadFile(s_pTables->File("krk.nbw"));
    const std::string sKqk = ReadFile(s_pTables->File("kqk.nbw"));
    ASSERT_EQ(sKrk.size(), EGTB_HEADER_BYTES + 40960 * EGTB_VALUE_BYTES);
    auto changed = [](std::string s, size_t uAt, char ch) {
        s[uAt] = ch;
        return s;
    };
    struct CASE {
        const char *szName;
        std::string sBytes;
        const char *szWhy;
    };
    const CASE CASES[] = {
        {"krk.nbw", sKrk.substr(0, 1000), "truncated"},
        {"krk.nbw", sKrk.substr(0, 20), "truncated"},
        {"krk.nbw", changed(sKrk, 5000, static_cast<char>(sKrk[5000] ^ 1)), "damaged (checksum)"},
        {"krk.nbw", sKrk + "x", "damaged (longer than its header says)"},
        {"krk.nbw", sKqk, "damaged (its header does not match its name)"},
        {"krk.nbw", changed(sKrk, 4, 2), "damaged (unknown format version)"},
        {"krk.nbw", changed(sKrk, 5, 4), "damaged (header)"},
        {"krk.nbw", changed(sKrk, 7, 2), "damaged (header)"},
        {"krk.nbw", "", "not a table file of this engine"},
        {"krk.nbw", "QV", "not a table file of this engine"},
        {"krk.nbw", "Nalimov table" + std::string(100, '\0'), "not a table file of this engine"},
        {"krk.nbw", "\x1f\x8b\x08" + std::string(100, '\0'), "compressed tables are not read"},
        {"krk.nbw", "\x28\xb5\x2f\xfd" + sKrk.substr(4), "compressed tables are not read"},
        {"krk.nbw.emd", sKrk, "compressed tables are not read"},
    };
    for (const CASE &c : CASES) {
        ScratchTables folder({"kqk"});
        const std::string sFile = folder.File(c.szName);
        WriteFile(sFile, c.sBytes);
        // Files that are no table names are not looked at.
        WriteFile(folder.File("krk.txt"), "notes");
        WriteFile(folder.File("krk.nbw.old"), sKrk);
        RegisteredPath path(folder.Path());
        EXPECT_EQ(path.Output(), "IInitializeTb: skipping " + sFile + ": " + c.szWhy + ".\nFound 3-men endgame tablebases.\n\n")
            << c.szWhy;
        EXPECT_EQ(IDescFindFromCounters(Ending("krk").data()), 0) << c.szWhy;
        EXPECT_GT(IDescFindFromCounters(Ending("kqk").data()), 0) << c.szWhy;
    }

    // A directory with a table name, and a folder of nothing but bad files: no tables at all.
    ScratchTables folder({});
    ASSERT_EQ(mkdir(folder.File("kqk.nbb").c_str(), 0700), 0);
    WriteFile(folder.File("krk.nbw"), sKrk.substr(0, 100));
    RegisteredPath path(folder.Path());
    EXPECT_EQ(path.Output(), "IInitializeTb: skipping " + folder.File("kqk.nbb") + ": not a regular file.\n" +
                                 "IInitializeTb: skipping " + folder.File("krk.nbw") + ": truncated.\n");
    EXPECT_EQ(path.Result(), FALSE);
    EXPECT_EQ(EgtbMenCount(), 0u);
}


// A table name held by a pipe, a socket, a device, or a link to one, is skipped at once with one
// line, never waited on; a link to a sound table is a table.
TEST_F(TablebaseFiles, RegistrationSkipsWhatIsNoRegularFileWithoutWaiting) {
    ScratchTables folder({"kqk"});
    ScratchTables elsewhere({});
    const std::string sPipe = folder.File("kbk.nbb"), sOtherPipe = elsewhere.File("pipe");
    ASSERT_EQ(mkfifo(sPipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(sOtherPipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink(sOtherPipe.c_str(), folder.File("kbk.nbw").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", folder.File("knk.nbb").c_str()), 0);
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), folder.File("knk.nbw").c_str()), 0);
    ASSERT_EQ(symlink(s_pTables->File("krk.nbb").c_str(), folder.File("krk.nbb").c_str()), 0);
    ASSERT_EQ(symlink(s_pTables->File("krk.nbw").c_str(), folder.File("krk.nbw").c_str()), 0);
    const int iSocket = BindUnixSocket(folder.File("kpk.nbw"));
    ASSERT_GE(iSocket, 0);

    PipeWatchdog watchdog({sPipe, sOtherPipe});
    std::string sOutput;
    {
        RegisteredPath path(folder.Path());
        sOutput = path.Output();
        EXPECT_GT(IDescFindFromCounters(Ending("kqk").data()), 0);
        EXPECT_GT(IDescFindFromCounters(Ending("krk").data()), 0);
        EXPECT_EQ(IDescFindFromCounters(Ending("kbk").data()), 0);
        EXPECT_EQ(IDescFindFromCounters(Ending("knk").data()), 0);
        EXPECT_EQ(IDescFindFromCounters(Ending("kpk").data()), 0);
    }
    EXPECT_EQ(watchdog.Stop(), 0u) << "the registration waited on a pipe";
    close(iSocket);
    std::string sExpected;
    for (const char *szName : {"kbk.nbb", "kbk.nbw", "knk.nbb", "knk.nbw", "kpk.nbw"}) {
        sExpected += "IInitializeTb: skipping " + folder.File(szName) + ": not a regular file.\n";
    }
    EXPECT_EQ(sOutput, sExpected + "Found 3-men endgame tablebases.\n\n");
}

// Each registration drops the previous one; directories are read in order, the first table of a
// material and side wins, and a missing or empty directory is passed over in silence.
TEST_F(TablebaseFiles, RegistrationStartsAfreshAndReadsTheDirectoriesInOrder) {
    ScratchTables onlyKrk({"krk"});
    {
        RegisteredPath path(s_pTables->Path());
        EXPECT_GT(IDescFindFromCounters(Ending("kqk").data()), 0);
    }
    {
        RegisteredPath path(onlyKrk.Path());
        EXPECT_EQ(path.Output(), "Found 3-men endgame tablebases.\n\n");
        EXPECT_EQ(IDescFindFromCounters(Ending("kqk").data()), 0);
        EXPECT_EQ(IDescFindFromCounters(Ending("krk").data()), 1);
    }
    // Only a side to move of its own from the second directory: the first directory's krk.nbw stays.
    ScratchTables other({"krk", "kqk"});
    ASSERT_EQ(unlink(onlyKrk.File("krk.nbb").c_str()), 0);
    WriteFile(other.File("krk.nbw"), "not read: an earlier directory has this table");
    for (const std::string &sPath : {";/no/such/dir;;" + onlyKrk.Path() + ";" + other.Path() + ";", onlyKrk.Path() + "/;" + other.Path()}) {
        RegisteredPath path(sPath);
        EXPECT_EQ(path.Output(), "Found 3-men endgame tablebases.\n\n") << sPath;
        const int32_t iKrk = IDescFindFromCounters(Ending("krk").data());
        ASSERT_GT(iKrk, 0);
        EXPECT_EQ(FRegisteredFun(iKrk, EGTB_WHITE_TO_MOVE), TRUE);
        EXPECT_EQ(FRegisteredFun(iKrk, EGTB_BLACK_TO_MOVE), TRUE);
        EXPECT_GT(IDescFindFromCounters(Ending("kqk").data()), 0);
        int32_t iScore;
        EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), TRUE);
        EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 b - -", &iScore), TRUE);
    }
    // Paths with no tables: nothing printed, nothing registered, no probe.
    for (const char *szPath : {"", ";", "/no/such/dir", "C:\\egtb\\three;C:\\egtb\\four;C:\\egtb\\five"}) {
        RegisteredPath path(s_pTables->Path());
        RegisteredPath none(szPath);
        EXPECT_EQ(none.Output(), "") << szPath;
        EXPECT_EQ(none.Result(), FALSE) << szPath;
        EXPECT_EQ(EgtbMenCount(), 0u) << szPath;
        EXPECT_EQ(IDescFindFromCounters(Ending("krk").data()), 0) << szPath;
        int32_t iScore;
        EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), FALSE) << szPath;
        EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbProbes, 0u) << szPath;
        EXPECT_EQ(RecognLookup(m_ec.ctx(), &iScore, TRUE), RECOGN_UNKNOWN) << szPath;
    }
}

// A table cut short after it was registered: the values past the new end read as unknown, through
// the cache and without it; so do numbers, sides and indices that name no entry.
TEST_F(TablebaseFiles, ReadsStopAtTheEndOfTheFile) {
    ScratchTables folder({"krk"});
    RegisteredPath path(folder.Path());
    const int32_t iTable = IDescFindFromCounters(Ending("krk").data());
    const SOLVED_TABLE &t = SharedGenerator().Table(Ending("krk"));
    const std::vector<int16_t> &values = t.rgValues[EGTB_BLACK_TO_MOVE];
    constexpr EGTB_INDEX KEPT = 5000;
    ASSERT_EQ(truncate(folder.File("krk.nbb").c_str(), static_cast<off_t>(EGTB_HEADER_BYTES + KEPT * EGTB_VALUE_BYTES)), 0);
    static uint8_t rgbCache[1u << 20];
    for (bool fCache : {true, false}) {
        EXPECT_EQ(FTbSetCacheSize(fCache ? rgbCache : nullptr, sizeof(rgbCache)), fCache ? TRUE : FALSE);
        for (EGTB_INDEX index : {EGTB_INDEX{0}, KEPT - 1, KEPT, KEPT + 1, t.sLayout.uEntries - 1}) {
            const int32_t iExpected = (index < KEPT) ? values[index] : EGTB_VALUE_UNKNOWN;
            EXPECT_EQ(L_TbtProbeTable(iTable, EGTB_BLACK_TO_MOVE, index), iExpected) << index << (fCache ? " cached" : "");
        }
        EXPECT_EQ(L_TbtProbeTable(iTable, EGTB_WHITE_TO_MOVE, t.sLayout.uEntries - 1),
                  t.rgValues[EGTB_WHITE_TO_MOVE].back());
        EXPECT_EQ(L_TbtProbeTable(iTable, EGTB_WHITE_TO_MOVE, t.sLayout.uEntries), EGTB_VALUE_UNKNOWN);
        EXPECT_EQ(L_TbtProbeTable(iTable, EGTB_WHITE_TO_MOVE, EGTB_NO_INDEX), EGTB_VALUE_UNKNOWN);
    }
    (void)FTbSetCacheSize(nullptr, 0);
    for (int32_t iBad : {0, -1, iTable + 1, 1000}) {
        EXPECT_EQ(FRegisteredFun(iBad, EGTB_WHITE_TO_MOVE), FALSE) << iBad;
        EXPECT_EQ(PfnIndCalcFun(iBad, EGTB_WHITE_TO_MOVE), nullptr) << iBad;
        EXPECT_EQ(L_TbtProbeTable(iBad, EGTB_WHITE_TO_MOVE, 0), EGTB_VALUE_UNKNOWN) << iBad;
    }
    EXPECT_EQ(FRegisteredFun(iTable, 2), FALSE);
    EXPECT_EQ(L_TbtProbeTable(iTable, 2, 0), EGTB_VALUE_UNKNOWN);
    // A position with an en-passant square has no index.
    const uint32_t rgList[EGTB_SQUARE_SLOTS] = {};
    EXPECT_EQ(PfnIndCalcFun(iTable, EGTB_WHITE_TO_MOVE)(rgList, rgList, 20, 0), EGTB_NO_INDEX);
}

// Stored values of a made-up table of their own, each through ProbeEGTB.
TEST_F(TablebaseFiles, StoredValuesBecomeTheEnginesScores) {
    struct CASE {
        const char *szFen;
        int32_t iValue;
        FLAG fResult;
        int32_t iScore;
        const char *szWhy;
    };
    const CASE CASES[] = {
        {"8/8/8/3k4/8/8/1Q6/4K3 w - -", 32765, TRUE, 32767 - 3, "mate in two moves: three plies ahead"},
        {"8/8/8/5k2/8/8/1Q6/4K3 w - -", 32766, TRUE, 32766, "mate in one move"},
        {"8/8/8/8/8/3k4/1Q6/4K3 w - -", -32766, TRUE, -32767, "mated now"},
        {"8/8/8/7k/8/8/1Q6/4K3 w - -", -32765, TRUE, -32765, "mated one move later"},
        {"8/8/8/8/6k1/8/1Q6/4K3 w - -", 0, TRUE, 0, "a draw"},
        {"8/8/8/8/8/8/1Q6/4K2k w - -", EGTB_VALUE_UNKNOWN, FALSE, UNTOUCHED, "an entry of no value"},
    };
    const MATERIAL m = Ending("kqk");
    EGTB_LAYOUT sLayout;
    ASSERT_EQ(EgtbMakeLayout(m.data(), &sLayout), TRUE);
    std::vector<int16_t> values(sLayout.uEntries, EGTB_VALUE_UNKNOWN);
    for (const CASE &c : CASES) {
        std::vector<TB_MAN> men;
        uint32_t uToMove;
        ASSERT_TRUE(MenOfFen(c.szFen, &men, &uToMove));
        std::sort(men.begin(), men.end(), [](const TB_MAN &a, const TB_MAN &b) {
            return (a.uColor != b.uColor) ? a.uColor > b.uColor : a.uType == KING;
        });
        const uint32_t rgSquares[] = {men[0].uSquare, men[1].uSquare, men[2].uSquare};
        values[EgtbIndexOfSquares(&sLayout, rgSquares)] = static_cast<int16_t>(c.iValue);
    }
    ScratchTables folder({});
    std::string sFile, sWhy;
    ASSERT_TRUE(WriteTableFile(folder.Path(), sLayout, EGTB_WHITE_TO_MOVE, values, &sFile, &sWhy)) << sWhy;
    RegisteredPath path(folder.Path());
    for (const CASE &c : CASES) {
        int32_t iScore;
        EXPECT_EQ(Probe(c.szFen, &iScore), c.fResult) << c.szWhy;
        EXPECT_EQ(iScore, c.iScore) << c.szWhy;
        EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbProbes, 1u) << c.szWhy;
        EXPECT_EQ(m_ec.ctx()->sCounters.uEgtbHits, c.fResult ? 1u : 0u) << c.szWhy;
        // The same position with the colours reversed goes through the negative table number.
        EXPECT_EQ(Probe(MirrorFen(c.szFen), &iScore), c.fResult) << c.szWhy << " reversed";
        EXPECT_EQ(iScore, c.iScore) << c.szWhy << " reversed";
    }
}

// The probe lock is free again after every kind of probe and registration.
TEST_F(TablebaseFiles, TheLockIsReleasedOnEveryPath) {
    ScratchTables folder({"krk", "kpk"});
    ASSERT_EQ(unlink(folder.File("krk.nbb").c_str()), 0);
    WriteFile(folder.File("kqk.nbw"), "damaged");
    const std::function<void()> STEPS[] = {
        [&] { (void)CaptureTrace([] { (void)InitializeEGTB(); }); },
        [&] {
            int32_t iScore;
            EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 w - -", &iScore), TRUE);  // a hit
        },
        [&] {
            int32_t iScore;
            EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/R3K3 b - -", &iScore), FALSE);  // no file for the side
        },
        [&] {
            int32_t iScore;
            EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/Q3K3 w - -", &iScore), FALSE);  // no table of the material
        },
        [&] {
            int32_t iScore;
            EXPECT_EQ(Probe("8/8/8/3pP3/8/8/8/4K2k w - d6", &iScore), FALSE);  // no table with pawns on both sides
        },
        [&] {
            int32_t iScore;
            EXPECT_EQ(Probe("8/8/8/3k4/8/8/8/RR2K3 w - -", &iScore), FALSE);  // more men than any table
        },
        [&] {
            // A registration that finds no table.
            snprintf(g_Options.szEGTBPath, sizeof(g_Options.szEGTBPath), "%s", "/no/such/dir");
            EXPECT_EQ(CaptureTrace([] { EXPECT_EQ(InitializeEGTB(), FALSE); }), "");
        },
        [&] { CleanupEGTB(); },
    };
    RegisteredPath path(folder.Path());
    EXPECT_NE(path.Output().find("kqk.nbw: not a table file of this engine"), std::string::npos);
    for (size_t i = 0; i < std::size(STEPS); i++) {
        STEPS[i]();
        EXPECT_TRUE(LockIsFree()) << "step " << i;
    }
}

// After the clean-up frees the cache, a probe that got past the men count before it (the stale
// read the glue allows) still reads the table, and never the freed block.
TEST_F(TablebaseFiles, TheCacheIsTakenFromTheLayerBeforeItIsFreed) {
    RegisteredPath path(s_pTables->Path());
    const int32_t iTable = IDescFindFromCounters(Ending("krk").data());
    const SOLVED_TABLE &t = SharedGenerator().Table(Ending("krk"));
    EGTB_INDEX index = 0;
    while (t.rgValues[EGTB_WHITE_TO_MOVE][index] <= 0) index++;
    EXPECT_EQ(L_TbtProbeTable(iTable, EGTB_WHITE_TO_MOVE, index), t.rgValues[EGTB_WHITE_TO_MOVE][index]);
    CleanupEGTB();
    EXPECT_EQ(L_TbtProbeTable(iTable, EGTB_WHITE_TO_MOVE, index), t.rgValues[EGTB_WHITE_TO_MOVE][index]);
}

// Solving four men takes seconds in an optimised build and minutes without optimisation or with
// sanitizers, where the test is skipped.
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SLOW_BUILD = true;
#else
constexpr bool SLOW_BUILD = false;
#endif

// Queen against rook and rook against pawn: found at start-up as four-men tables, beside the
// tables their captures and promotions lead to; the longest wins are the known mates in 35 and 26;
// every value reads back, the colours either way round; and a sample of positions has the scores
// that the moves the engine generates lead to.
TEST_F(TablebaseFiles, FourMenTablesBesideTheThreeMenOnes) {
    if (SLOW_BUILD) GTEST_SKIP() << "four-men tables are generated only in optimised builds";
    ScratchTables tables({"kqkr", "krkp", "krkr", "krkb", "krkn"});
    RegisteredPath path(s_pTables->Path() + ";" + tables.Path());
    EXPECT_EQ(path.Output(), "Found 4-men endgame tablebases.\n\n");
    EXPECT_EQ(EgtbMenCount(), 4u);
    struct CASE {
        const char *szEnding;
        uint32_t uLongestWin;  // moves, white to move
    };
    // A prime stride, so that the sample takes every king square and every square of the last man.
    constexpr EGTB_INDEX SAMPLE_STRIDE = 1009;
    for (const CASE &c : {CASE{"kqkr", 35}, CASE{"krkp", 26}}) {
        const MATERIAL m = Ending(c.szEnding);
        const SOLVED_TABLE &t = SharedGenerator().Table(m);
        uint32_t uLongest = 0;
        for (int16_t v : t.rgValues[EGTB_WHITE_TO_MOVE]) {
            if (v > 0 && v != EGTB_VALUE_UNKNOWN) uLongest = std::max(uLongest, MateMoves(v));
        }
        EXPECT_EQ(uLongest, c.uLongestWin) << c.szEnding;
        const int32_t iTable = IDescFindFromCounters(m.data());
        ASSERT_GT(iTable, 0) << c.szEnding;
        EXPECT_EQ(IDescFindFromCounters(Reversed(m).data()), -iTable) << c.szEnding;
        uint32_t uWrong = 0;
        for (uint32_t uSide : {EGTB_WHITE_TO_MOVE, EGTB_BLACK_TO_MOVE}) {
            for (EGTB_INDEX index = 0; index < t.sLayout.uEntries; index++) {
                uWrong += L_TbtProbeTable(iTable, uSide, index) != t.rgValues[uSide][index];
            }
        }
        EXPECT_EQ(uWrong, 0u) << c.szEnding;
        EXPECT_GT(CheckScoresFollowFromMoves(t, SAMPLE_STRIDE), 2000u) << c.szEnding;
    }
    // A few positions through the probe, as they stand and with the colours reversed.
    for (const char *szFen : {"8/8/8/3k4/8/2r5/1Q6/4K3 w - -", "8/8/8/3k4/8/2r5/1Q6/4K3 b - -", "k7/1r6/8/8/8/8/8/4K2Q b - -",
                              "8/8/8/8/8/k7/2p5/K6R w - -", "8/8/8/8/8/k7/2p5/K6R b - -"}) {
        std::vector<TB_MAN> men;
        uint32_t uToMove;
        ASSERT_TRUE(MenOfFen(szFen, &men, &uToMove));
        const int32_t iExpected = ScoreOfStoredValue(SharedGenerator().Value(men.data(), 4, uToMove));
        int32_t iScore;
        EXPECT_EQ(Probe(szFen, &iScore), TRUE) << szFen;
        EXPECT_EQ(iScore, iExpected) << szFen;
        EXPECT_EQ(Probe(MirrorFen(szFen), &iScore), TRUE) << szFen;
        EXPECT_EQ(iScore, iExpected) << szFen;
    }
}
