// File services and log backups.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "system/unix.h"
#include "system/util.h"

namespace fs = std::filesystem;

// Gives each test a scratch directory of its own, made in SetUp and removed in TearDown.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep concurrent test runs out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("quorvel-files-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same id may have left.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string &name) const { return (dir / name).string(); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // caller goes on.
    static void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
    static std::string Read(const std::string &path) {
        // A file that cannot be opened reads as an empty string.
        std::ifstream f(path);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    fs::path dir;
};

TEST_F(FilesTest, CopyToAnyName) {
    Write(Path("a"), "abc");
    // Each name means something to a shell; the copy has to take it literally.
    for (const char *name : {"with blank", "quote\"d", "semi;colon", "$(touch pwned)"}) {
        EXPECT_EQ(SystemCopyFile(Path("a").c_str(), Path(name).c_str()), TRUE) << name;
        EXPECT_EQ(Read(Path(name)), "abc") << name;
    }
    // A relative path: had the last name been run as a command, the file would have appeared in
    // the working directory.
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
    // The lookup fails because a path component is no directory, which is a different error from a
    // missing file.
    EXPECT_EQ(SystemDoesFileExist(Path("plain/inner").c_str()), TRUE);
}

TEST_F(FilesTest, BackupNumbersMoveUp) {
    Write(Path("041game.log"), "a");
    EXPECT_EQ(BackupFile(Path("041game.log").c_str()), FALSE);  // the directory part comes first
    // BackupFile puts its number in front of the string it gets, so the names must be bare and the
    // directory current.
    fs::current_path(dir);
    EXPECT_EQ(BackupFile("041game.log"), TRUE);
    // An existing three-digit number is raised by one: 041 to 042. Past 999 it grows to four
    // digits.
    EXPECT_EQ(Read("042game.log"), "a");
    Write("999x.log", "b");
    EXPECT_EQ(BackupFile("999x.log"), TRUE);
    EXPECT_EQ(Read("1000x.log"), "b");
    // A chain of three: the new name is taken at each step, so the older files must move up first
    // or they would be overwritten.
    Write("q.log", "new");
    Write("000q.log", "older");
    Write("001q.log", "oldest");
    EXPECT_EQ(BackupFile("q.log"), TRUE);
    EXPECT_EQ(Read("000q.log"), "new");
    EXPECT_EQ(Read("001q.log"), "older");
    EXPECT_EQ(Read("002q.log"), "oldest");
    EXPECT_FALSE(fs::exists("q.log"));
    EXPECT_EQ(BackupFile("q.log"), FALSE);
    // Steps out before TearDown deletes the directory.
    fs::current_path(fs::temp_directory_path());
}

TEST_F(FilesTest, BackupOfVeryLongNameFailsCleanly) {
    fs::current_path(dir);
    std::string name(250, 'n');
    Write(name, "z");
    EXPECT_EQ(BackupFile(name.c_str()), TRUE);  // "000" + 250 characters still fits
    // 254 characters fit a 255-character limit, but with the three digits the name has 257.
    name = std::string(254, 'm');
    Write(name, "z");
    EXPECT_EQ(BackupFile(name.c_str()), FALSE);  // the backup name is too long for the file system
    // A failed backup leaves the original in place under its own name.
    EXPECT_EQ(Read(name), "z");
    fs::current_path(fs::temp_directory_path());
}
