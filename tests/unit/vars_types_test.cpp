// The set command on a table of its own: every type letter shown, set, refused and read-only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "control/command.h"
#include "control/main.h"
#include "control/vars.h"
#include "position/board.h"
#include "system/unix.h"

namespace {

// One setting of every kind the type letters name.
struct SETTINGS {
    uint32_t fFlag;
    uint32_t fLockedFlag;
    uint32_t uNumber;
    uint32_t uLockedNumber;
    int32_t iSigned;
    int32_t iLockedSigned;
    char szBuffer[OPTION_TEXT_CHARS];
    char *szOwned;
    MOVE mv;
    double d;
    uint32_t uSize;
    uint32_t uOdd;
    uint32_t uLockedOdd;
    uint32_t uWord;
};

SETTINGS g_s;
uint32_t g_uChanges;
uint32_t g_uReadCalls;

FLAG CountChange() {
    g_uChanges++;
    return TRUE;
}

uint32_t ReadThroughOwner() {
    g_uReadCalls++;
    return 77;
}

// Every row counts its change-routine calls; the names are no prefix of one another.
// clang-format off
const USER_VAR_ROW TEST_TABLE[] = {
    {"Flag",         "B", &g_s.fFlag,         CountChange, nullptr},
    {"LockedFlag",   "b", &g_s.fLockedFlag,   CountChange, nullptr},
    {"Number",       "U", &g_s.uNumber,       CountChange, nullptr},
    {"LockedNumber", "u", &g_s.uLockedNumber, CountChange, nullptr},
    {"Signed",       "I", &g_s.iSigned,       CountChange, nullptr},
    {"LockedSigned", "i", &g_s.iLockedSigned, CountChange, nullptr},
    {"Buffer",       "S", g_s.szBuffer,       CountChange, nullptr},
    {"Owned",        "*", &g_s.szOwned,       CountChange, nullptr},
    {"Move",         "m", &g_s.mv,            CountChange, nullptr},
    {"Double",       "d", &g_s.d,             CountChange, nullptr},
    {"Size",         "H", &g_s.uSize,         CountChange, nullptr},
    {"Odd",          "X", &g_s.uOdd,          CountChange, nullptr},
    {"LockedOdd",    "x", &g_s.uLockedOdd,    CountChange, nullptr},
    {"Reader",       "u", nullptr,            CountChange, ReadThroughOwner},
    {"Nowhere",      "S", nullptr,            CountChange, ReadThroughOwner},
    {"Unset",        "U", nullptr,            CountChange, nullptr},
};
// clang-format on
constexpr uint32_t TEST_ROWS = sizeof(TEST_TABLE) / sizeof(TEST_TABLE[0]);

// Runs "set" on the test table with the line tokenised as the parser does; returns the output.
std::string Set(const std::string &sLine) {
    std::vector<char> buf(sLine.begin(), sLine.end());
    buf.push_back('\0');
    char *argv[MAX_ARGS];
    uint32_t argc = TokenizeLine(buf.data(), argv);
    testing::internal::CaptureStdout();
    SetUserVariables(TEST_TABLE, TEST_ROWS, argc, argv);
    return testing::internal::GetCapturedStdout();
}

// The shown form of a row: the name in 28 columns, then the value.
std::string Shown(const std::string &sName, const std::string &sValue) {
    std::string s = sName;
    s.resize(28, ' ');
    return s + " => " + sValue + "\n";
}

std::string OwnedText() { return (g_s.szOwned != nullptr) ? g_s.szOwned : "(none)"; }

// Compares every setting of two snapshots (the owned text by its content).
void ExpectSame(const SETTINGS &want, const std::string &sWantOwned, const std::string &sWhat) {
    EXPECT_EQ(g_s.fFlag, want.fFlag) << sWhat;
    EXPECT_EQ(g_s.fLockedFlag, want.fLockedFlag) << sWhat;
    EXPECT_EQ(g_s.uNumber, want.uNumber) << sWhat;
    EXPECT_EQ(g_s.uLockedNumber, want.uLockedNumber) << sWhat;
    EXPECT_EQ(g_s.iSigned, want.iSigned) << sWhat;
    EXPECT_EQ(g_s.iLockedSigned, want.iLockedSigned) << sWhat;
    EXPECT_STREQ(g_s.szBuffer, want.szBuffer) << sWhat;
    EXPECT_EQ(OwnedText(), sWantOwned) << sWhat;
    EXPECT_EQ(g_s.mv.uMove, want.mv.uMove) << sWhat;
    EXPECT_EQ(g_s.d, want.d) << sWhat;
    EXPECT_EQ(g_s.uSize, want.uSize) << sWhat;
    EXPECT_EQ(g_s.uOdd, want.uOdd) << sWhat;
    EXPECT_EQ(g_s.uLockedOdd, want.uLockedOdd) << sWhat;
}

class SetTypes : public testing::Test {
  protected:
    void SetUp() override {
        if (g_s.szOwned != nullptr) SystemFreeMemory(g_s.szOwned);
        memset(&g_s, 0, sizeof(g_s));
        g_s.fLockedFlag = TRUE;
        g_s.uNumber = 5;
        g_s.uLockedNumber = 9;
        g_s.iSigned = -3;
        g_s.iLockedSigned = -4;
        strcpy(g_s.szBuffer, "start");
        g_s.szOwned = SystemStrDup("first");
        g_s.mv.cFrom = 0x64;  // e2
        g_s.mv.cTo = 0x44;    // e4
        g_s.mv.pMoved = WHITE_PAWN;
        g_s.d = 1.5;
        g_s.uSize = 16;
        g_s.uOdd = 3;
        g_s.uLockedOdd = 4;
        g_uChanges = 0;
        g_uReadCalls = 0;
    }
    void TearDown() override {
        if (g_s.szOwned != nullptr) SystemFreeMemory(g_s.szOwned);
        g_s.szOwned = nullptr;
    }
};

}  // namespace

TEST_F(SetTypes, EveryLetterIsShownInItsForm) {
    const std::string sAll = Shown("Flag", "\"FALSE\"") + Shown("LockedFlag", "\"TRUE\"") + Shown("Number", "5") +
                             Shown("LockedNumber", "9") + Shown("Signed", "-3") + Shown("LockedSigned", "-4") +
                             Shown("Buffer", "\"start\"") + Shown("Owned", "\"first\"") + Shown("Move", "\"e2e4\"") +
                             Shown("Double", "1.500000") + Shown("Size", "16") + Shown("Odd", "???") +
                             Shown("LockedOdd", "???") + Shown("Reader", "77") +
                             Shown("Nowhere", "???") + Shown("Unset", "???");
    EXPECT_EQ(Set("set"), sAll);
    EXPECT_EQ(g_uReadCalls, 1u);
    EXPECT_EQ(g_uChanges, 0u) << "showing runs no change routine";

    // A flag word other than 1 is not TRUE; an unset owned text and the null move show as empty.
    g_s.fFlag = 7;
    SystemFreeMemory(g_s.szOwned);
    g_s.szOwned = nullptr;
    g_s.mv.uMove = 0;
    EXPECT_EQ(Set("set Flag"), Shown("Flag", "\"FALSE\""));
    EXPECT_EQ(Set("set Owned"), Shown("Owned", "\"\""));
    EXPECT_EQ(Set("set Move"), Shown("Move", "\"\""));
    g_s.mv.cFrom = 0x10;  // a7
    g_s.mv.cTo = 0x00;    // a8
    g_s.mv.pMoved = WHITE_PAWN;
    g_s.mv.pPromoted = WHITE_QUEEN;
    EXPECT_EQ(Set("set Move"), Shown("Move", "\"a7a8Q\""));
    g_s.d = -0.25;
    EXPECT_EQ(Set("set Double"), Shown("Double", "-0.250000"));
    g_s.iSigned = INT32_MIN;
    EXPECT_EQ(Set("set Signed"), Shown("Signed", "-2147483648"));
    g_s.uNumber = 0xFFFFFFFF;
    EXPECT_EQ(Set("set Number"), Shown("Number", "4294967295"));
    EXPECT_EQ(g_uChanges, 0u);
}

TEST_F(SetTypes, ValuesAreSetRefusedOrLockedByType) {
    const std::string s127(127, 'p'), s200(200, 'q'), s255(255, 'r'), s256(256, 's'), s1000(1000, 't');
    struct Case {
        std::string sLine;
        std::string sOutput;
        std::function<void(SETTINGS *, std::string *)> change;  // what the line changes, if anything
    };
    const auto none = [](SETTINGS *, std::string *) {};
    const std::string szNotFlag = "Error (invalid value, must be TRUE or FALSE): ";
    const std::string szNotNumber = "Error (invalid value, must be a number): ";
    const std::string szRange = "Error (value out of range): ";
    const std::string szLong = "Error (value too long, at most 255 characters): ";
    const std::string szLocked = "Error (variable is read only): ";
    const std::vector<Case> cases = {
        // B: the first character decides.
        {"set Flag t", "", [](SETTINGS *p, std::string *) { p->fFlag = TRUE; }},
        {"set Flag TRUE", "", [](SETTINGS *p, std::string *) { p->fFlag = TRUE; }},
        {"set Flag Tomorrow", "", [](SETTINGS *p, std::string *) { p->fFlag = TRUE; }},
        {"set Flag f", "", [](SETTINGS *p, std::string *) { p->fFlag = FALSE; }},
        {"set Flag yes", szNotFlag + "yes\n", none},
        {"set Flag 1", szNotFlag + "1\n", none},
        {"set Flag \"\"", szNotFlag + "\"\"\n", none},
        {"set Flag \"true\"", szNotFlag + "\"true\"\n", none},
        // b: read-only.
        {"set LockedFlag f", szLocked + "LockedFlag\n", none},
        // U: decimal, a leading minus wraps around.
        {"set Number 42", "", [](SETTINGS *p, std::string *) { p->uNumber = 42; }},
        {"set Number +7", "", [](SETTINGS *p, std::string *) { p->uNumber = 7; }},
        {"set Number 0", "", [](SETTINGS *p, std::string *) { p->uNumber = 0; }},
        {"set Number -1", "", [](SETTINGS *p, std::string *) { p->uNumber = 0xFFFFFFFF; }},
        {"set Number 4294967295", "", [](SETTINGS *p, std::string *) { p->uNumber = 0xFFFFFFFF; }},
        {"set Number 000000000000000000000012", "", [](SETTINGS *p, std::string *) { p->uNumber = 12; }},
        {"set Number 4294967296", szRange + "4294967296\n", none},
        {"set Number 99999999999999999999999999", szRange + "99999999999999999999999999\n", none},
        {"set Number abc", szNotNumber + "abc\n", none},
        {"set Number 12abc", szNotNumber + "12abc\n", none},
        {"set Number -", szNotNumber + "-\n", none},
        {"set Number \"5\"", szNotNumber + "\"5\"\n", none},
        {"set Number 1.5", szNotNumber + "1.5\n", none},
        // u: read-only.
        {"set LockedNumber 1", szLocked + "LockedNumber\n", none},
        {"set Reader 1", szLocked + "Reader\n", none},
        // I: the whole signed range and no more.
        {"set Signed -5", "", [](SETTINGS *p, std::string *) { p->iSigned = -5; }},
        {"set Signed 2147483647", "", [](SETTINGS *p, std::string *) { p->iSigned = INT32_MAX; }},
        {"set Signed -2147483648", "", [](SETTINGS *p, std::string *) { p->iSigned = INT32_MIN; }},
        {"set Signed 2147483648", szRange + "2147483648\n", none},
        {"set Signed -2147483649", szRange + "-2147483649\n", none},
        {"set Signed x", szNotNumber + "x\n", none},
        {"set LockedSigned 1", szLocked + "LockedSigned\n", none},
        // S: the first 127 characters of a value that fits the buffer.
        {"set Buffer abc", "", [](SETTINGS *p, std::string *) { strcpy(p->szBuffer, "abc"); }},
        {"set Buffer \"two words\"", "", [](SETTINGS *p, std::string *) { strcpy(p->szBuffer, "\"two words\""); }},
        {"set Buffer " + s127, "", [&](SETTINGS *p, std::string *) { strcpy(p->szBuffer, s127.c_str()); }},
        {"set Buffer " + s200, "", [&](SETTINGS *p, std::string *) { strcpy(p->szBuffer, s200.substr(0, 127).c_str()); }},
        {"set Buffer " + s255, "", [&](SETTINGS *p, std::string *) { strcpy(p->szBuffer, s255.substr(0, 127).c_str()); }},
        {"set Buffer " + s256, szLong + s256 + "\n", none},
        {"set Buffer " + s1000, szLong + s1000 + "\n", none},
        // *: a fresh copy of the whole value.
        {"set Owned second", "", [](SETTINGS *, std::string *p) { *p = "second"; }},
        {"set Owned " + s255, "", [&](SETTINGS *, std::string *p) { *p = s255; }},
        {"set Owned " + s256, szLong + s256 + "\n", none},
        // m, d: read-only.
        {"set Move e7e5", szLocked + "Move\n", none},
        {"set Double 2.5", szLocked + "Double\n", none},
        // H: powers of two only.
        {"set Size 64", "", [](SETTINGS *p, std::string *) { p->uSize = 64; }},
        {"set Size 1", "", [](SETTINGS *p, std::string *) { p->uSize = 1; }},
        {"set Size 2147483648", "", [](SETTINGS *p, std::string *) { p->uSize = 0x80000000; }},
        {"set Size 48", "Error (invalid size): 48\n", none},
        {"set Size 0", "Error (invalid size): 0\n", none},
        {"set Size -4", "Error (invalid size): -4\n", none},
        {"set Size -2147483648", "Error (invalid size): -2147483648\n", none},
        {"set Size 4294967296", szRange + "4294967296\n", none},
        {"set Size big", szNotNumber + "big\n", none},
        // A letter without a form is never set.
        {"set Odd 1", szLocked + "Odd\n", none},
        {"set LockedOdd 1", szLocked + "LockedOdd\n", none},
        // A row with nothing to write to is never set.
        {"set Nowhere abc", szLocked + "Nowhere\n", none},
        {"set Unset 1", szLocked + "Unset\n", none},
    };
    for (const Case &c : cases) {
        SetUp();
        SETTINGS want = g_s;
        want.szOwned = nullptr;
        std::string sWantOwned = OwnedText();
        c.change(&want, &sWantOwned);
        const std::string sWhat = c.sLine.substr(0, 40);
        EXPECT_EQ(Set(c.sLine), c.sOutput) << sWhat;
        ExpectSame(want, sWantOwned, sWhat);
        // The row's change routine runs once, whether or not the value was taken.
        EXPECT_EQ(g_uChanges, 1u) << sWhat;
        TearDown();
    }
}

TEST_F(SetTypes, NamesMatchByPrefixInAnyCase) {
    EXPECT_EQ(Set("set FLAG t"), "");
    EXPECT_EQ(g_s.fFlag, TRUE);
    EXPECT_EQ(Set("set fl f"), "");
    EXPECT_EQ(g_s.fFlag, FALSE);
    EXPECT_EQ(Set("set nUmBeR"), Shown("Number", "5"));

    // One prefix reaches every row it begins, in table order, each handled on its own.
    g_uChanges = 0;
    EXPECT_EQ(Set("set Locked 0"), "Error (variable is read only): Locked\n"
                                   "Error (variable is read only): Locked\n"
                                   "Error (variable is read only): Locked\n"
                                   "Error (variable is read only): Locked\n");
    EXPECT_EQ(g_uChanges, 4u);
    EXPECT_EQ(Set("set lock"), Shown("LockedFlag", "\"TRUE\"") + Shown("LockedNumber", "9") +
                                   Shown("LockedSigned", "-4") + Shown("LockedOdd", "???"));
    EXPECT_EQ(g_uChanges, 4u);

    // A longer text, an unknown name and a huge name match nothing and change nothing.
    const SETTINGS before = g_s;
    const std::string sOwnedBefore = OwnedText();
    const std::string sHuge(1500, 'F');
    for (const std::string &sName : {std::string("FlagX"), std::string("Zulu"), std::string("\"Flag\""), sHuge}) {
        EXPECT_EQ(Set("set " + sName + " t"), "Error (invalid variable): " + sName + "\n");
        EXPECT_EQ(Set("set " + sName), "Error (invalid variable): " + sName + "\n");
    }
    EXPECT_EQ(g_uChanges, 4u);
    ExpectSame(before, sOwnedBefore, "unmatched names");

    // Only the first value counts; further words are ignored.
    EXPECT_EQ(Set("set Number 8 9 ten"), "");
    EXPECT_EQ(g_s.uNumber, 8u);
}

TEST_F(SetTypes, AnOwnedTextIsReplacedByItsOwnCopy) {
    std::string sLine = "set Owned abc";
    std::vector<char> buf(sLine.begin(), sLine.end());
    buf.push_back('\0');
    char *argv[MAX_ARGS];
    uint32_t argc = TokenizeLine(buf.data(), argv);
    testing::internal::CaptureStdout();
    SetUserVariables(TEST_TABLE, TEST_ROWS, argc, argv);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(g_s.szOwned, nullptr);
    EXPECT_NE(g_s.szOwned, argv[2]);
    // The line the value came from goes away; the setting keeps its text.
    memset(buf.data(), 'z', buf.size() - 1);
    EXPECT_STREQ(g_s.szOwned, "abc");
    // Replacing it many times leaves one live copy (the leak checker of the sanitizer build sees the rest).
    for (int i = 0; i < 100; i++) Set("set Owned v" + std::to_string(i));
    EXPECT_STREQ(g_s.szOwned, "v99");
}
