// File services and log backups.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "control/main.h"
#include "system/unix.h"
#include "system/util.h"

namespace fs = std::filesystem;

// Each test runs in a scratch directory whose name carries the process id and the test name, so
// tests running side by side do not meet. Path gives names inside it; tests that need bare names
// make it the current directory.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("quorvel-files-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a directory left by an earlier run is removed before the new
        // one is made.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string &name) const { return (dir / name).string(); }
    static void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    static std::string Read(const std::string &path) {
        std::ifstream f(path);
        // The empty braces are the end-of-stream iterator. A missing file also reads as "", so
        // only a comparison with non-empty text shows that the file exists.
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    fs::path dir;
};

TEST_F(FilesTest, CopyToAnyName) {
    Write(Path("a"), "abc");
    // A shell would split or expand these names; the copy must take each one literally.
    for (const char *name : {"with blank", "quote\"d", "semi;colon", "$(touch pwned)"}) {
        EXPECT_EQ(SystemCopyFile(Path("a").c_str(), Path(name).c_str()), TRUE) << name;
        EXPECT_EQ(Read(Path(name)), "abc") << name;
    }
    // This relative name is looked up in the current directory, where a shell would have run the
    // touch.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(SystemCopyFile(Path("missing").c_str(), Path("b").c_str()), FALSE);
}

TEST_F(FilesTest, ExistenceAndDeletion) {
    Write(Path("x"), "1");
    EXPECT_EQ(SystemDoesFileExist(Path("x").c_str()), TRUE);
    EXPECT_EQ(SystemDeleteFile(Path("x").c_str()), TRUE);
    EXPECT_EQ(SystemDoesFileExist(Path("x").c_str()), FALSE);
    EXPECT_EQ(SystemDeleteFile(Path("x").c_str()), FALSE);
    // A name that cannot be examined (a file used as a directory) counts as existing.
    Write(Path("plain"), "1");
    EXPECT_EQ(SystemDoesFileExist(Path("plain/inner").c_str()), TRUE);
}

TEST_F(FilesTest, BackupNumbersMoveUp) {
    Write(Path("041game.log"), "a");
    EXPECT_EQ(BackupFile(Path("041game.log").c_str()), FALSE);  // the directory part comes first
    // BackupFile gets bare names from here on, so the current directory decides where the backups
    // land.
    fs::current_path(dir);
    EXPECT_EQ(BackupFile("041game.log"), TRUE);
    // Three leading digits count as the backup number and are raised by one, 041 to 042, instead
    // of gaining a new prefix.
    EXPECT_EQ(Read("042game.log"), "a");
    Write("999x.log", "b");
    EXPECT_EQ(BackupFile("999x.log"), TRUE);
    EXPECT_EQ(Read("1000x.log"), "b");
    Write("q.log", "new");
    Write("000q.log", "older");
    Write("001q.log", "oldest");
    // The whole chain moves up: 001 to 002, 000 to 001, then q.log to 000. Each higher number has
    // to be vacated first, or an older log would be lost.
    EXPECT_EQ(BackupFile("q.log"), TRUE);
    EXPECT_EQ(Read("000q.log"), "new");
    EXPECT_EQ(Read("001q.log"), "older");
    EXPECT_EQ(Read("002q.log"), "oldest");
    EXPECT_FALSE(fs::exists("q.log"));
    EXPECT_EQ(BackupFile("q.log"), FALSE);
    // Step out of the scratch directory before TearDown removes it.
    fs::current_path(fs::temp_directory_path());
}

TEST_F(FilesTest, BackupOfVeryLongNameFailsCleanly) {
    fs::current_path(dir);
    // File names commonly end at 255 bytes: 3 + 250 = 253 fits, while 3 + 254 = 257 below does
    // not.
    std::string name(250, 'n');
    Write(name, "z");
    EXPECT_EQ(BackupFile(name.c_str()), TRUE);  // "000" + 250 characters still fits
    name = std::string(254, 'm');
    Write(name, "z");
    EXPECT_EQ(BackupFile(name.c_str()), FALSE);  // the backup name is too long for the file system
    EXPECT_EQ(Read(name), "z");
    fs::current_path(fs::temp_directory_path());
}

TEST_F(FilesTest, RenameAndCreateNeverTouchAnExistingName) {
    fs::current_path(dir);
    Write("a", "first");
    Write("b", "second");
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    fs::create_symlink("/dev/zero", "zero");
    EXPECT_EQ(SystemRenameFile("a", "b"), FALSE);
    EXPECT_EQ(errno, EEXIST);
    // The link itself occupies the name, wherever it points.
    EXPECT_EQ(SystemRenameFile("a", "zero"), FALSE);
    EXPECT_EQ(Read("a"), "first");
    EXPECT_EQ(Read("b"), "second");
    EXPECT_EQ(SystemRenameFile("a", "c"), TRUE);
    EXPECT_EQ(Read("c"), "first");
    EXPECT_FALSE(fs::exists("a"));
    // Opening the pipe would wait for a writer; an exclusive create never opens it.
    for (const char *name : {"b", "pipe", "zero"}) {
        EXPECT_EQ(SystemCreateNewFile(name), -1) << name;
        EXPECT_EQ(errno, EEXIST) << name;
    }
    const int fd = SystemCreateNewFile("new");
    EXPECT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(SystemIsRegularFile("new"), TRUE);
    EXPECT_EQ(SystemIsRegularFile("zero"), FALSE);
    EXPECT_EQ(SystemIsRegularFile("pipe"), FALSE);
    EXPECT_EQ(SystemIsRegularFile("missing"), FALSE);
    fs::current_path(fs::temp_directory_path());
}

// A disk too full for a copy of the old logs: rotating by renames needs no
// room, and the new log never empties an old one.
TEST_F(FilesTest, LogsRotateOnADiskWithNoRoomForACopy) {
    fs::current_path(dir);
    const std::string sOld(64 * 1024, 'o'), sOlder(32 * 1024, 'p');
    Write("q.log", sOld);
    Write("000q.log", sOlder);
    const GAME_OPTIONS sSaved = g_Options;
    snprintf(g_Options.szLogfileName, sizeof(g_Options.szLogfileName), "q.log");
    struct rlimit sLimit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &sLimit), 0);
    struct rlimit sSmall = sLimit;
    // Only the soft limit drops; the hard limit stays, so the process can raise it again
    // afterwards. Both old logs exceed 4096 bytes and could not be copied whole, while the 8 bytes
    // of the new log fit.
    sSmall.rlim_cur = 4096;
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it turns
    // into a failed write.
    void (*pOldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &sSmall), 0);
    FILE *pBefore = ExchangeLogFile(nullptr);
    BeginLogging();
    Trace("new log\n");
    EndLogging();
    ExchangeLogFile(pBefore);
    // The limit goes back before the handler, so no write in between can meet the small limit with
    // the default action in force.
    setrlimit(RLIMIT_FSIZE, &sLimit);
    signal(SIGXFSZ, pOldHandler);
    g_Options = sSaved;
    EXPECT_EQ(Read("000q.log"), sOld);
    EXPECT_EQ(Read("001q.log"), sOlder);
    EXPECT_EQ(Read("q.log"), "new log\n");
    fs::current_path(fs::temp_directory_path());
}
