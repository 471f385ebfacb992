// The engine's own variables: the 38 rows, where each one reaches, the set
// command through the parser, the tablebase path's change routine and changes
// made while other threads read the settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "book/book.h"
#include "control/command.h"
#include "control/input.h"
#include "control/main.h"
#include "control/vars.h"
#include "eval/eval.h"
#include "eval_support.h"
#include "position/gamelist.h"
#include "position/ics.h"
#include "position_support.h"
#include "search/egtb.h"
#include "search/probe.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

namespace {

// A tablebase layer that counts registrations and sees whether any two calls overlap.
struct FAKE_LAYER_STATE {
    // The counters and flags are atomic because the layer is entered from the probing thread as
    // well as from the thread running the test.
    std::atomic<uint32_t> uInitializeCalls{0};
    std::atomic<uint32_t> uProbeCalls{0};
    std::atomic<int> iInside{0};
    std::atomic<bool> fOverlap{false};
    // Set when a call arrives while the lock word is not 1, that is, when the caller came in
    // without the tablebase lock.
    std::atomic<bool> fUnlocked{false};
    std::string sLastPath;  // written only inside the layer, under the glue's lock
};
// Valid only between SetUp and TearDown. The fake routines use it without a check, so the layer
// may be installed only during that time.
FAKE_LAYER_STATE *g_pFake = nullptr;

// Each fake routine holds one of these for its whole body. The constructor counts the call in and
// the destructor counts it out, whichever way the routine returns.
struct LAYER_CALL {
    LAYER_CALL() {
        // fetch_add returns the count before this call. If one thread is still inside, a second
        // one gets 1 and the overlap is recorded for good.
        if (g_pFake->iInside.fetch_add(1) != 0) g_pFake->fOverlap = true;
        if (AtomicRead(&g_uEgtbLock) != 1) g_pFake->fUnlocked = true;
    }
    ~LAYER_CALL() { g_pFake->iInside.fetch_sub(1); }
};

int32_t FakeInitialize(const char *szPath) {
    LAYER_CALL call;
    g_pFake->uInitializeCalls++;
    g_pFake->sLastPath = szPath;
    // This is the number that comes back in the expected "Found 5-men endgame tablebases." text.
    return 5;
}
FLAG FakeCache(void *, size_t) {
    LAYER_CALL call;
    return TRUE;
}
int32_t FakeFind(const uint32_t *) {
    LAYER_CALL call;
    return 1;
}
FLAG FakeRegistered(int32_t, uint32_t) {
    LAYER_CALL call;
    return TRUE;
}
EGTB_INDEX FakeIndex(const uint32_t *, const uint32_t *, uint32_t, uint32_t) {
    LAYER_CALL call;
    return 0;
}
// Hands out FakeIndex, so the index calculation made through the returned pointer is watched for
// overlap as well.
EGTB_INDEX_FUN FakeIndexRoutine(int32_t, uint32_t) {
    LAYER_CALL call;
    return FakeIndex;
}
int32_t FakeProbe(int32_t, uint32_t, EGTB_INDEX) {
    LAYER_CALL call;
    g_pFake->uProbeCalls++;
    return 0;
}
// The initializers are positional, so their order must follow the members of EGTB_ACCESS.
const EGTB_ACCESS FAKE_LAYER = {FakeInitialize, FakeCache, FakeFind, FakeRegistered, FakeIndexRoutine, FakeProbe};

// Runs one line through the parser as the waiting main loop does; returns what it printed.
std::string Parse(const std::string &sLine) {
    // PushNewInput takes a writable char pointer, so the line is copied first and the caller's
    // string stays unchanged.
    std::string s = sLine;
    PushNewInput(s.data());
    testing::internal::CaptureStdout();
    ParseUserInput(FALSE);
    return testing::internal::GetCapturedStdout();
}

// The same while a search runs: the line is peeked, handled and removed.
std::string ParseWhileSearching(const std::string &sLine) {
    std::string s = sLine;
    PushNewInput(s.data());
    testing::internal::CaptureStdout();
    ParseUserInput(TRUE);
    return testing::internal::GetCapturedStdout();
}

// Builds the line that "set" prints for one row: the name padded to 28 columns, then the arrow.
// "Xboard" gets 22 blanks. resize would also cut a longer name, but the longest row name has 27
// letters.
std::string Shown(const std::string &sName, const std::string &sValue) {
    std::string s = sName;
    s.resize(28, ' ');
    return s + " => " + sValue + "\n";
}

// The game header owns its strings, so the old one is freed and the new one is a heap copy.
// Storing a literal directly would leave the header with a pointer that must not be freed. Null
// leaves the field empty.
void Own(char **psz, const char *sz) {
    if (*psz != nullptr) SystemFreeMemory(*psz);
    *psz = (sz != nullptr) ? SystemStrDup(sz) : nullptr;
}

class EngineVariables : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
    void SetUp() override {
        // Saved before anything below changes them, so that TearDown can give later tests the
        // settings they had.
        m_sSavedOptions = g_Options;
        m_sSavedTimer = g_MoveTimer;
        // With no command line arguments the options take their defaults, on which the expected
        // listing relies.
        InitializeOptions(0, nullptr);
        ResetInputQueue();
        g_fExitProgram = 0;
        g_MoveTimer = MOVE_TIMER{};
        g_uBookProbeFailures = 0;
        g_fTournamentMode = FALSE;
        (void)CaptureTrace([] { ASSERT_TRUE(SetRootToInitialPosition()); });
        // The state is created before the layer is installed, since any call into the layer uses
        // it at once.
        g_pFake = new FAKE_LAYER_STATE;
        g_pEgtbAccess = &FAKE_LAYER;
    }
    // The order matters: the cleanup runs while the fake layer and its state are still there, then
    // the real layer is put back, and only then is the state freed.
    void TearDown() override {
        (void)CaptureTrace([] { CleanupEGTB(); });
        g_pEgtbAccess = &g_EgtbAccessLayer;
        delete g_pFake;
        g_pFake = nullptr;
        ResetInputQueue();
        g_fExitProgram = 0;
        ResetGameList();
        g_Options = m_sSavedOptions;
        g_MoveTimer = m_sSavedTimer;
        g_uBookProbeFailures = 0;
        g_fTournamentMode = FALSE;
    }
    GAME_OPTIONS m_sSavedOptions;
    MOVE_TIMER m_sSavedTimer;
};

}  // namespace

TEST(EngineVariableTable, NamesAndTypesInOrder) {
    // clang-format off
    const char *rows[][2] = {
        {"AnnounceOpening", "B"}, {"BatchMode", "b"}, {"BlackPlayer", "*"}, {"BlackRating", "U"},
        {"BlackDescription", "*"}, {"BlackIsComputer", "B"}, {"BookFileName", "S"}, {"BookProbeFailures", "u"},
        {"ComputerTimeRemainingSec", "U"}, {"EGTBPath", "S"}, {"GameDescription", "*"}, {"GameLocation", "*"},
        {"GameIsRated", "B"}, {"GameResultComment", "*"}, {"LastEval", "I"}, {"LogfileName", "S"},
        {"MoveToPonder", "m"}, {"MovesPerTimePeriod", "U"}, {"OpponentTimeRemainingSec", "U"},
        {"PendingInputEvents", "u"}, {"PonderingNow", "b"}, {"PostLines", "B"}, {"SearchDepthLimit", "U"},
        {"SearchTimeLimit", "U"}, {"SearchStartedTime", "d"}, {"SearchSoftTimeLimit", "d"},
        {"SearchHardTimeLimit", "d"}, {"SearchNodesBetweenTimeCheck", "u"}, {"StatusLine", "B"},
        {"ThinkOnOpponentsTime", "B"}, {"ThinkingNow", "b"}, {"TournamentMode", "B"}, {"VerbosePosting", "B"},
        {"WhitePlayer", "*"}, {"WhiteRating", "U"}, {"WhiteDescription", "*"}, {"WhiteIsComputer", "B"},
        {"Xboard", "B"},
    };
    // clang-format on
    ASSERT_EQ(sizeof(rows) / sizeof(rows[0]), NUM_USER_VARS);
    // The row count was asserted just above, so u stays inside both the expected rows and the real
    // table.
    for (uint32_t u = 0; u < NUM_USER_VARS; u++) {
        EXPECT_STREQ(g_UserVarList[u].szName, rows[u][0]) << u;
        EXPECT_STREQ(g_UserVarList[u].szType, rows[u][1]) << u;
        // Only the tablebase path has a change routine.
        EXPECT_EQ(g_UserVarList[u].pOnChange != nullptr, strcmp(rows[u][0], "EGTBPath") == 0) << rows[u][0];
    }
}

TEST_F(EngineVariables, SetAloneListsEveryRowInTableOrder) {
    GAME_HEADER *h = &g_GameData.sHeader;
    // The header strings are set through Own, because the reset in TearDown has to be able to free
    // them.
    Own(&h->sPlayer[BLACK].szName, "Black Knight");
    h->sPlayer[BLACK].uRating = 1850;
    Own(&h->sPlayer[BLACK].szDescription, "club player");
    h->sPlayer[BLACK].fIsComputer = FALSE;
    Own(&h->sPlayer[WHITE].szName, "quorvel");
    // A null string must be listed as an empty pair of quotes, the same way as the game
    // description and result comment left unset here.
    Own(&h->sPlayer[WHITE].szDescription, nullptr);
    h->sPlayer[WHITE].fIsComputer = TRUE;
    h->sPlayer[WHITE].uRating = 0;
    Own(&h->szLocation, "Oslo");
    h->fGameIsRated = TRUE;
    g_uBookProbeFailures = 2;
    g_Options.iLastEval = -35;
    // The move is parsed against the initial position that SetUp made the root.
    g_Options.mvMoveToPonder = ParseMoveIcs("g1f3", GetRootPosition());
    g_Options.uMovesPerTimePeriod = 40;
    g_Options.fThinkingNow = TRUE;
    g_MoveTimer.dStartTime = 1234.5;
    // This constant appears in the listing as -1.000000, an ordinary number with no special text.
    g_MoveTimer.dSoftTimeLimit = NO_TIME_LIMIT;
    g_MoveTimer.dHardTimeLimit = 2.25;
    g_MoveTimer.uNodeCheckMask = 4095;

    // Rows not set above show the defaults from SetUp. PendingInputEvents is 0 because Parse takes
    // the line off the queue before the command runs.
    const char *szExpected =
        "AnnounceOpening              => \"TRUE\"\n"
        "BatchMode                    => \"FALSE\"\n"
        "BlackPlayer                  => \"Black Knight\"\n"
        "BlackRating                  => 1850\n"
        "BlackDescription             => \"club player\"\n"
        "BlackIsComputer              => \"FALSE\"\n"
        "BookFileName                 => \"book.bin\"\n"
        "BookProbeFailures            => 2\n"
        "ComputerTimeRemainingSec     => 600\n"
        "EGTBPath                     => \"C:\\egtb\\three;C:\\egtb\\four;C:\\egtb\\five\"\n"
        "GameDescription              => \"\"\n"
        "GameLocation                 => \"Oslo\"\n"
        "GameIsRated                  => \"TRUE\"\n"
        "GameResultComment            => \"\"\n"
        "LastEval                     => -35\n"
        "LogfileName                  => \"quorvel.log\"\n"
        "MoveToPonder                 => \"g1f3\"\n"
        "MovesPerTimePeriod           => 40\n"
        "OpponentTimeRemainingSec     => 600\n"
        "PendingInputEvents           => 0\n"
        "PonderingNow                 => \"FALSE\"\n"
        "PostLines                    => \"TRUE\"\n"
        "SearchDepthLimit             => 63\n"
        "SearchTimeLimit              => 0\n"
        "SearchStartedTime            => 1234.500000\n"
        "SearchSoftTimeLimit          => -1.000000\n"
        "SearchHardTimeLimit          => 2.250000\n"
        "SearchNodesBetweenTimeCheck  => 4095\n"
        "StatusLine                   => \"TRUE\"\n"
        "ThinkOnOpponentsTime         => \"TRUE\"\n"
        "ThinkingNow                  => \"TRUE\"\n"
        "TournamentMode               => \"FALSE\"\n"
        "VerbosePosting               => \"TRUE\"\n"
        "WhitePlayer                  => \"quorvel\"\n"
        "WhiteRating                  => 0\n"
        "WhiteDescription             => \"\"\n"
        "WhiteIsComputer              => \"TRUE\"\n"
        "Xboard                       => \"FALSE\"\n";
    EXPECT_EQ(Parse("set"), szExpected);
    // The tablebases are not touched by a listing.
    EXPECT_EQ(g_pFake->uInitializeCalls.load(), 0u);
}

TEST_F(EngineVariables, EverySettableRowReachesItsOwner) {
    GAME_HEADER *h = &g_GameData.sHeader;
    // 127 characters is the longest path kept whole. The test of the refused path below shows
    // longer ones being cut there.
    const std::string sPath(127, 'p');
    struct Case {
        const char *szName;
        std::string sValue;
        std::string sShown;                 // what "set" with the name alone then prints after the padding
        // Looks at the field itself, not through the table, so a row that both writes and reads
        // the wrong place is still caught.
        std::function<bool()> fnOwnerHasIt;  // reads the owner's field directly
    };
    // These are the 28 rows that can be changed. The other ten are read only and have their own
    // test. Boolean rows are tried with "t", "T", "f", "F" and "false", and all are shown as TRUE
    // or FALSE.
    const std::vector<Case> cases = {
        {"AnnounceOpening", "f", "\"FALSE\"", [] { return g_Options.fAnnounceOpening == FALSE; }},
        {"BlackPlayer", "Anna", "\"Anna\"", [h] { return strcmp(h->sPlayer[BLACK].szName, "Anna") == 0; }},
        {"BlackRating", "2100", "2100", [h] { return h->sPlayer[BLACK].uRating == 2100; }},
        {"BlackDescription", "GM", "\"GM\"", [h] { return strcmp(h->sPlayer[BLACK].szDescription, "GM") == 0; }},
        {"BlackIsComputer", "t", "\"TRUE\"", [h] { return h->sPlayer[BLACK].fIsComputer == TRUE; }},
        {"BookFileName", "other.bin", "\"other.bin\"", [] { return strcmp(g_Options.szBookFileName, "other.bin") == 0; }},
        {"ComputerTimeRemainingSec", "77", "77", [] { return g_Options.uEngineClockSec == 77; }},
        {"EGTBPath", sPath, "\"" + sPath + "\"", [sPath] { return g_Options.szEGTBPath == sPath; }},
        {"GameDescription", "Final", "\"Final\"", [h] { return strcmp(h->szGameDescription, "Final") == 0; }},
        {"GameLocation", "Bergen", "\"Bergen\"", [h] { return strcmp(h->szLocation, "Bergen") == 0; }},
        {"GameIsRated", "T", "\"TRUE\"", [h] { return h->fGameIsRated == TRUE; }},
        {"GameResultComment", "adjourned", "\"adjourned\"", [h] { return strcmp(h->szResultComment, "adjourned") == 0; }},
        {"LastEval", "-120", "-120", [] { return g_Options.iLastEval == -120; }},
        {"LogfileName", "other.log", "\"other.log\"", [] { return strcmp(g_Options.szLogfileName, "other.log") == 0; }},
        {"MovesPerTimePeriod", "40", "40", [] { return g_Options.uMovesPerTimePeriod == 40; }},
        {"OpponentTimeRemainingSec", "88", "88", [] { return g_Options.uOpponentClockSec == 88; }},
        {"PostLines", "F", "\"FALSE\"", [] { return g_Options.fPostLines == FALSE; }},
        {"SearchDepthLimit", "12", "12", [] { return g_Options.uSearchDepthLimit == 12; }},
        {"SearchTimeLimit", "30", "30", [] { return g_Options.uSearchTimeLimit == 30; }},
        {"StatusLine", "false", "\"FALSE\"", [] { return g_Options.fStatusLine == FALSE; }},
        {"ThinkOnOpponentsTime", "f", "\"FALSE\"", [] { return g_Options.fThinkOnOpponentsTime == FALSE; }},
        {"TournamentMode", "t", "\"TRUE\"", [] { return g_fTournamentMode == TRUE; }},
        {"VerbosePosting", "f", "\"FALSE\"", [] { return g_Options.fVerbosePosting == FALSE; }},
        {"WhitePlayer", "Ben", "\"Ben\"", [h] { return strcmp(h->sPlayer[WHITE].szName, "Ben") == 0; }},
        {"WhiteRating", "1999", "1999", [h] { return h->sPlayer[WHITE].uRating == 1999; }},
        {"WhiteDescription", "IM", "\"IM\"", [h] { return strcmp(h->sPlayer[WHITE].szDescription, "IM") == 0; }},
        {"WhiteIsComputer", "f", "\"FALSE\"", [h] { return h->sPlayer[WHITE].fIsComputer == FALSE; }},
        {"Xboard", "t", "\"TRUE\"", [] { return g_Options.fXboard == TRUE; }},
    };
    for (const Case &c : cases) {
        const std::string sName = c.szName;
        // The path is the one row whose change prints something, since its change routine
        // registers the tablebases again. The others must succeed silently.
        if (sName != "EGTBPath") {
            EXPECT_EQ(Parse("set " + sName + " " + c.sValue), "") << sName;
        } else {
            EXPECT_EQ(Parse("set " + sName + " " + c.sValue), "Found 5-men endgame tablebases.\n\n");
        }
        EXPECT_TRUE(c.fnOwnerHasIt()) << sName;
        EXPECT_EQ(Parse("set " + sName), Shown(sName, c.sShown)) << sName;
    }
    // The path was given a value once and then shown once. Only the first of these may reach the
    // layer.
    EXPECT_EQ(g_pFake->uInitializeCalls.load(), 1u);
    EXPECT_EQ(g_pFake->sLastPath, sPath);
}

TEST_F(EngineVariables, ReadOnlyRowsShowTheirOwnerAndRefuseChanges) {
    // No set command can change these rows, so the owners' fields are written directly, with
    // values that differ from those left by SetUp.
    g_Options.fBatchMode = TRUE;
    g_uBookProbeFailures = 3;
    g_Options.mvMoveToPonder = ParseMoveIcs("e2e4", GetRootPosition());
    g_Options.fPonderingNow = TRUE;
    g_Options.fThinkingNow = TRUE;
    g_MoveTimer.dStartTime = 10.5;
    g_MoveTimer.dSoftTimeLimit = 3.0;
    g_MoveTimer.dHardTimeLimit = 9.75;
    // 0x3FF is 1023, the number expected in the listing.
    g_MoveTimer.uNodeCheckMask = 0x3FF;
    struct Case {
        const char *szName;
        const char *szShown;
    };
    // The set line itself is pending while it runs.
    const Case cases[] = {
        {"BatchMode", "\"TRUE\""},     {"BookProbeFailures", "3"},       {"MoveToPonder", "\"e2e4\""},
        {"PendingInputEvents", "1"},   {"PonderingNow", "\"TRUE\""},     {"SearchStartedTime", "10.500000"},
        {"SearchSoftTimeLimit", "3.000000"}, {"SearchHardTimeLimit", "9.750000"},
        {"SearchNodesBetweenTimeCheck", "1023"}, {"ThinkingNow", "\"TRUE\""},
    };
    // Copies taken before the refused commands, to prove afterwards that nothing was changed.
    const MOVE mvBefore = g_Options.mvMoveToPonder;
    const MOVE_TIMER sTimerBefore = g_MoveTimer;
    for (const Case &c : cases) {
        // Parsed while "searching": the line stays queued while it is handled.
        EXPECT_EQ(ParseWhileSearching(std::string("set ") + c.szName), Shown(c.szName, c.szShown)) << c.szName;
        // The values look like a number, a boolean, a move and a fraction, so each row gets one
        // that resembles its own type. All get the read-only message, so the refusal does not
        // depend on the value's form.
        for (const char *szValue : {"0", "f", "e7e5", "1.5"}) {
            EXPECT_EQ(ParseWhileSearching(std::string("set ") + c.szName + " " + szValue),
                      std::string("Error (variable is read only): ") + c.szName + "\n");
        }
    }
    EXPECT_EQ(g_Options.fBatchMode, TRUE);
    EXPECT_EQ(g_Options.mvMoveToPonder.uMove, mvBefore.uMove);
    EXPECT_EQ(g_Options.fPonderingNow, TRUE);
    EXPECT_EQ(g_Options.fThinkingNow, TRUE);
    // Compares the whole timer at once, so a change to any of its members is noticed, not only to
    // the four that are listed.
    EXPECT_EQ(memcmp(&sTimerBefore, &g_MoveTimer, sizeof(sTimerBefore)), 0);
    EXPECT_EQ(g_uBookProbeFailures, 3u);
    // Nothing was stopped: "set" runs during a search.
    EXPECT_EQ(g_MoveTimer.bvFlags & TIMER_STOP_SEARCH, 0u);
    // Each line was only peeked at before it ran. Zero here shows that every one was removed
    // afterwards, the refused ones included.
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
}

TEST_F(EngineVariables, PrefixesReachSeveralRows) {
    // Two settable limits take the value; the four read-only timer rows each answer with the typed text.
    EXPECT_EQ(Parse("set Search 5"), "Error (variable is read only): Search\n"
                                     "Error (variable is read only): Search\n"
                                     "Error (variable is read only): Search\n"
                                     "Error (variable is read only): Search\n");
    // Six rows begin with "Search". A refusal by one does not stop the others, so both settable
    // limits still get the 5.
    EXPECT_EQ(g_Options.uSearchDepthLimit, 5u);
    EXPECT_EQ(g_Options.uSearchTimeLimit, 5u);
    // SetUp cleared the timer, so zero means that the refused rows kept their old values.
    EXPECT_EQ(g_MoveTimer.dStartTime, 0.0);
    EXPECT_EQ(g_MoveTimer.uNodeCheckMask, 0u);

    // Names are matched without regard to case. The "yes" that follows is refused by its value,
    // and PostLines keeps the FALSE set here.
    EXPECT_EQ(Parse("set postlines f"), "");
    EXPECT_EQ(g_Options.fPostLines, FALSE);
    EXPECT_EQ(Parse("set POSTLINES yes"), "Error (invalid value, must be TRUE or FALSE): yes\n");
    EXPECT_EQ(g_Options.fPostLines, FALSE);
    EXPECT_EQ(Parse("set PostLinesX t"), "Error (invalid variable): PostLinesX\n");
    EXPECT_EQ(Parse("set PostLinesX"), "Error (invalid variable): PostLinesX\n");
    // The typed text may be shorter than a row's name but not longer: "PostLinesX" matches
    // nothing, so this setting stays as it was.
    EXPECT_EQ(g_Options.fPostLines, FALSE);

    // "b" lists the seven rows from BatchMode to BookProbeFailures.
    const std::string sOut = Parse("set b");
    std::vector<std::string> names;
    // Takes the text up to the first blank of each line as the name, then steps past the newline.
    // This relies on every printed row ending in a newline.
    for (size_t i = 0; i < sOut.size();) {
        size_t uEnd = sOut.find('\n', i);
        names.push_back(sOut.substr(i, sOut.find(' ', i) - i));
        i = uEnd + 1;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"BatchMode", "BlackPlayer", "BlackRating", "BlackDescription",
                                               "BlackIsComputer", "BookFileName", "BookProbeFailures"}));

    // The clock commands store seconds, shown by the clock rows.
    EXPECT_EQ(Parse("time 600"), "");
    // The clock commands count in hundredths of a second, so 600 becomes 6 here and 300 becomes 3
    // below.
    EXPECT_EQ(Parse("set ComputerTimeRemainingSec"), Shown("ComputerTimeRemainingSec", "6"));
    EXPECT_EQ(Parse("otim 300"), "");
    EXPECT_EQ(Parse("set OpponentTimeRemainingSec"), Shown("OpponentTimeRemainingSec", "3"));
    // "sd" and the variable are one setting.
    EXPECT_EQ(Parse("sd 9"), "");
    // The depth was set by "sd" and is read here through the table, so both must use the same
    // field.
    EXPECT_EQ(Parse("set SearchDepthLimit"), Shown("SearchDepthLimit", "9"));
}

TEST_F(EngineVariables, MoveToPonderIsShownInCoordinates) {
    (void)CaptureTrace([] { ASSERT_TRUE(SetRootPosition("4k3/P7/8/8/8/8/8/4K3 w - - 0 1")); });
    // Typed in either case, shown with the promotion letter in capitals.
    const char *moves[][2] = {{"a7a8q", "a7a8Q"}, {"a7a8N", "a7a8N"}, {"e1d2", "e1d2"}};
    // The root set above has a white pawn on a7 and a king on e1, so all three moves can be parsed
    // in it.
    for (const auto &move : moves) {
        g_Options.mvMoveToPonder = ParseMoveIcs(move[0], GetRootPosition());
        // A text that failed to parse would give the null move, and the row would then show an
        // empty string.
        ASSERT_NE(g_Options.mvMoveToPonder.uMove, NULLMOVE_WORD) << move[0];
        EXPECT_EQ(Parse("set MoveToPonder"), Shown("MoveToPonder", std::string("\"") + move[1] + "\""));
    }
    g_Options.mvMoveToPonder = NULLMOVE;
    // "MoveTo" is just long enough to pick one row, as "Move" would also list MovesPerTimePeriod.
    // A null move is shown as empty quotes, not as squares.
    EXPECT_EQ(Parse("set MoveTo"), Shown("MoveToPonder", "\"\""));
}

TEST_F(EngineVariables, PendingInputEventsAfterTheInputThreadEnded) {
    // The input thread's body, reading an input that has ended.
    FILE *pf = freopen("/dev/null", "r", stdin);
    ASSERT_NE(pf, nullptr);
    (void)CaptureTrace([] { (void)InputThreadEntry(0); });
    // The end of the input is marked by a special count, which the row prints as an ordinary
    // unsigned number, 4294967295.
    ASSERT_EQ(NumberOfPendingInputEvents(), INPUT_ENDED_COUNT);
    // The command is called directly, since the queue now reports its input as ended. The
    // tokenizer takes a writable line, so this is an array and not a pointer to a literal.
    char szLine[] = "set PendingInputEvents";
    char *argv[MAX_ARGS];
    uint32_t argc = TokenizeLine(szLine, argv);
    EXPECT_EQ(CaptureTrace([&] { SetCommand(szLine, argc, argv, GetRootPosition()); }),
              Shown("PendingInputEvents", "4294967295"));
}

TEST_F(EngineVariables, TheTablebasePathReopensTheTablebasesEvenWhenRefused) {
    // 200 characters lie between the two limits: under the 255 a value may have, but over the 127
    // the path field keeps. The value is accepted and cut.
    const std::string s200(200, 'd');
    EXPECT_EQ(Parse("set EGTBPath " + s200), "Found 5-men endgame tablebases.\n\n");
    EXPECT_EQ(std::string(g_Options.szEGTBPath), s200.substr(0, 127));
    // The layer receives the shortened path, so the registration uses the stored setting and not
    // the typed text.
    EXPECT_EQ(g_pFake->sLastPath, s200.substr(0, 127));
    EXPECT_EQ(g_pFake->uInitializeCalls.load(), 1u);

    // Shown, it is left alone.
    (void)Parse("set EGTB");
    // Naming the row without a value only shows it, so the count stays at one.
    EXPECT_EQ(g_pFake->uInitializeCalls.load(), 1u);

    // A refused value keeps the path, and the tables are registered again from it.
    const std::string s300(300, 'e');
    std::vector<char> line;
    const std::string sLine = "set egtbpath " + s300;
    line.assign(sLine.begin(), sLine.end());
    // The vector was filled from the string's characters alone, so the terminator has to be added
    // before the line is used as a C string.
    line.push_back('\0');
    char *argv[MAX_ARGS];
    uint32_t argc = TokenizeLine(line.data(), argv);
    // Both messages are expected, in this order: the change routine runs after the refusal too and
    // reports the tables it found.
    EXPECT_EQ(CaptureTrace([&] { SetCommand(line.data(), argc, argv, GetRootPosition()); }),
              "Error (value too long, at most 255 characters): " + s300 + "\nFound 5-men endgame tablebases.\n\n");
    EXPECT_EQ(std::string(g_Options.szEGTBPath), s200.substr(0, 127));
    // The second registration came from the refused value, and it used the path still stored from
    // the first.
    EXPECT_EQ(g_pFake->uInitializeCalls.load(), 2u);
    EXPECT_EQ(g_pFake->sLastPath, s200.substr(0, 127));
    // None of the layer calls in this test came in while the tablebase lock was free.
    EXPECT_FALSE(g_pFake->fUnlocked.load());
}

TEST_F(EngineVariables, ChangingTheLogfileNameDoesNotReopenTheLog) {
    // mkdtemp writes the real name over the X letters, so this must be a writable array.
    char szDir[] = "/tmp/quorvel-vars-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    FILE *pfLog = tmpfile();
    ASSERT_NE(pfLog, nullptr);
    // ExchangeLogFile installs the new stream and returns the one in use before. That one is kept
    // so that it can be put back below.
    FILE *pfBefore = ExchangeLogFile(pfLog);
    // The name lies in a directory made just now, so a file found there later could only have been
    // created by this test.
    const std::string sNew = std::string(szDir) + "/renamed.log";
    (void)Parse("set LogfileName " + sNew);
    EXPECT_EQ(std::string(g_Options.szLogfileName), sNew);
    (void)Parse("set Xboard");
    // Still the same stream, and no file of the new name.
    EXPECT_EQ(ExchangeLogFile(pfBefore), pfLog);
    struct stat st;
    // stat returns nonzero when the file does not exist, which is what is wanted here.
    EXPECT_NE(stat(sNew.c_str(), &st), 0);
    // The stream stands at its end after the writing, and C requires repositioning between writing
    // and reading the same stream.
    rewind(pfLog);
    // The buffer is zeroed and one byte is held back from the read, so the text is always
    // terminated.
    char buf[256] = {};
    EXPECT_GT(fread(buf, 1, sizeof(buf) - 1, pfLog), 0u);
    // The log holds just the answer to the second command, because a successful change prints
    // nothing.
    EXPECT_EQ(std::string(buf), Shown("Xboard", "\"FALSE\""));
    fclose(pfLog);
    // rmdir removes only an empty directory, which this one is as long as no log file was created
    // in it.
    rmdir(szDir);
}

TEST_F(EngineVariables, ChangesWhileOtherThreadsProbeAndEvaluate) {
    constexpr int SET_ROUNDS = 200;
    (void)CaptureTrace([] { (void)InitializeEGTB(); });
    // The evaluation tables are prepared here, before the second thread starts to evaluate.
    EnsureEvalTables();
    std::atomic<bool> fDone{false};
    std::atomic<uint32_t> uProbes{0};
    std::atomic<uint32_t> uEvals{0};

    // A searching thread probing a three-man ending, another one evaluating (which writes LastEval).
    std::thread prober([&] {
        // Each thread loads its own position and context, so the threads meet only in the engine's
        // global state.
        EvalContext ec;
        ec.Load("8/8/8/3k4/8/8/8/R3K3 w - -");
        int32_t iScore = 0;
        // Goes on until the main thread is done, but makes at least one probe even if all the
        // rounds finish before this thread gets going.
        while (!fDone.load() || uProbes.load() == 0) {
            (void)ProbeEGTB(ec.ctx(), &iScore);
            uProbes++;
        }
    });
    std::thread evaluator([&] {
        EvalContext ec;
        ec.Load("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        // The same rule as for the prober: at least one evaluation, however late the thread
        // starts.
        while (!fDone.load() || uEvals.load() == 0) {
            (void)ec.FreshEval();
            uEvals++;
        }
    });
    std::string sOut;
    // One capture spans all the rounds, so the answers can be counted together afterwards.
    testing::internal::CaptureStdout();
    for (int i = 0; i < SET_ROUNDS; i++) {
        std::string sPath = "/tb/" + std::to_string(i);
        // Three commands in one line, separated by semicolons: change the path, set LastEval, then
        // show it. The loop below therefore calls the parser three times.
        std::string sLine = "set EGTBPath " + sPath + ";set LastEval " + std::to_string(i) + ";set LastEval";
        PushNewInput(sLine.data());
        for (int j = 0; j < 3; j++) ParseUserInput(FALSE);
    }
    sOut = testing::internal::GetCapturedStdout();
    // Must come before the joins, since neither thread leaves its loop until this is set.
    fDone = true;
    prober.join();
    evaluator.join();

    // 200 path changes plus the registration made before the threads started give 201.
    EXPECT_EQ(g_pFake->uInitializeCalls.load(), static_cast<uint32_t>(SET_ROUNDS + 1));
    // The rounds count from zero, so the last path is "/tb/199".
    EXPECT_EQ(g_pFake->sLastPath, "/tb/" + std::to_string(SET_ROUNDS - 1));
    EXPECT_FALSE(g_pFake->fOverlap.load()) << "a registration overlapped a probe";
    EXPECT_FALSE(g_pFake->fUnlocked.load());
    // uProbes counts calls to ProbeEGTB, while this counts those that got as far as the layer.
    // Without any, the overlap check would prove nothing.
    EXPECT_GT(g_pFake->uProbeCalls.load(), 0u);
    // Every "set LastEval" alone was answered.
    size_t uShown = 0;
    // Setting LastEval prints nothing, so each occurrence of the name is one answer. Only the
    // number of answers is checked, because the evaluator may overwrite the value between the two
    // commands.
    for (size_t i = sOut.find("LastEval"); i != std::string::npos; i = sOut.find("LastEval", i + 1)) uShown++;
    EXPECT_EQ(uShown, static_cast<size_t>(SET_ROUNDS));
}
