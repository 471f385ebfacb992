// The input queue and the parser's handling of lines that arrive during a search.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/command.h"
#include "control/input.h"
#include "control/main.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"

// Feeds lines into the input queue and checks what the reader and the parser take out, print and
// leave behind. PushNewInput splits a line at semicolons and queues the parts; BlockingReadInput
// hands them out one at a time, while ParseUserInput(TRUE) handles one as if a search were
// running. The queue, the options, the exit flag and the timer flags are globals, so the fixture
// resets them before each test.
class InputTest : public testing::Test {
protected:
    void SetUp() override {
        ResetInputQueue();
        InitializeOptions(0, nullptr);
        g_fExitProgram = 0;
        g_MoveTimer.bvFlags = 0;
    }
    void TearDown() override {
        ResetInputQueue();
        g_fExitProgram = 0;
    }
    static void Push(const char *sz) {
        // PushNewInput gets a writable buffer that is gone when Push returns, so the tests rely on
        // the queue keeping its own text.
        std::string s = sz;
        PushNewInput(s.data());
    }
    // Runs one parse as the searching main thread does and returns what it printed.
    static std::string ParseWhileSearching() {
        testing::internal::CaptureStdout();
        ParseUserInput(TRUE);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(InputTest, PartsAreQueuedInOrder) {
    Push("new;go");
    EXPECT_EQ(NumberOfPendingInputEvents(), 2u);
    Push("new;;go");
    // The empty part between two semicolons counts as an event, so this adds three. A semicolon at
    // the end adds none, so "go;" below counts as one.
    EXPECT_EQ(NumberOfPendingInputEvents(), 5u);
    Push("go;");
    EXPECT_EQ(NumberOfPendingInputEvents(), 6u);
    const char *expected[] = {"new", "go", "new", "go", "go"};  // the empty part is skipped
    for (const char *sz : expected) {
        char *p = BlockingReadInput();
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p, sz);
        // The caller owns the line it has read and has to free it.
        SystemFreeMemory(p);
    }
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
}

TEST_F(InputTest, QuitSetsTheExitFlagWhileQueuing) {
    Push("ping 1");
    EXPECT_EQ(g_fExitProgram, 0u);
    Push("  QUIT now");
    EXPECT_EQ(g_fExitProgram, 1u);
    g_fExitProgram = 0;
    // Only the start of the word is compared, so "quitter" counts as quit too.
    Push("quitter");
    EXPECT_EQ(g_fExitProgram, 1u);
    EXPECT_EQ(BlockingReadInput(), nullptr);  // nothing is read after quit
}

TEST_F(InputTest, HandledLinesLeaveTheQueueOneByOne) {
    Push("ping 1;;ping 2");
    EXPECT_EQ(ParseWhileSearching(), "pong 1\n");
    EXPECT_EQ(NumberOfPendingInputEvents(), 2u);
    EXPECT_EQ(ParseWhileSearching(), "");  // the empty part goes, and only it
    EXPECT_EQ(NumberOfPendingInputEvents(), 1u);
    EXPECT_EQ(ParseWhileSearching(), "pong 2\n");
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
    EXPECT_EQ(AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH, 0u);
}

TEST_F(InputTest, CommandThatCannotRunDuringSearchStaysQueued) {
    Push("   new  \t");
    Push("ping 3");
    EXPECT_EQ(ParseWhileSearching(), "COMPLEX INPUT --> stop searching now\n");
    EXPECT_NE(AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH, 0u);
    // Neither line is consumed: "new" has to stay first in the queue for whoever reads it once the
    // search has stopped.
    EXPECT_EQ(NumberOfPendingInputEvents(), 2u);
    char *p = BlockingReadInput();
    EXPECT_STREQ(p, "new  \t");  // without its leading white space
    SystemFreeMemory(p);
}

TEST_F(InputTest, CommentsAndUnknownWordsDuringSearchAreRemoved) {
    Push("# sd 3");
    Push("// new");
    Push("   ");
    Push("frobnicate");
    Push("sd 5");
    EXPECT_EQ(ParseWhileSearching(), "");
    EXPECT_EQ(ParseWhileSearching(), "");
    EXPECT_EQ(ParseWhileSearching(), "");
    EXPECT_EQ(ParseWhileSearching(), "Unknown/illegal move/command: \"frobnicate\"\n");
    EXPECT_EQ(ParseWhileSearching(), "");
    EXPECT_EQ(g_Options.uSearchDepthLimit, 5u);  // "sd" runs at once
    EXPECT_EQ(NumberOfPendingInputEvents(), 0u);
}

TEST_F(InputTest, Tokens) {
    char line[] = "name \"Jane Q. Public\" {a b} c";
    char *argv[MAX_ARGS];
    ASSERT_EQ(TokenizeLine(line, argv), 4u);
    // Quotes and braces group words into one argument and stay part of it.
    EXPECT_STREQ(argv[1], "\"Jane Q. Public\"");
    EXPECT_STREQ(argv[2], "{a b}");
    std::string many;
    for (int i = 0; i < 40; i++) {
        many += 'w';
        many += std::to_string(i);
        many += ' ';
    }
    // TokenizeLine needs a writable, terminated buffer, and copying the characters alone leaves
    // out the final zero.
    std::vector<char> buf(many.begin(), many.end());
    buf.push_back('\0');
    // Of 40 words the first 32 are kept, and the last of them ends cleanly at "w31" without the
    // remaining text attached.
    EXPECT_EQ(TokenizeLine(buf.data(), argv), 32u);
    EXPECT_STREQ(argv[31], "w31");
}
