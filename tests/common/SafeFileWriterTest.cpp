/*
 * Checks that a safe write leaves either the complete new content or the old file, with no
 * temporary beside it. The tests on ordinary files use a TempDir of their own, where an entry
 * count of 1 shows that nothing else stayed behind.
 */
#include "common/SafeFileWriter.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SafeFileWriter, WritesANewFileWithTheUsualPermissions) {
    TempDir dir;
    std::string path = dir.File("new.c");
    ASSERT_TRUE(WriteFileSafely(path, "int x;\r\n"));
    EXPECT_EQ(ReadWholeFile(path), "int x;\r\n");
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 makes the
    // expected mode 0644.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(ModeOf(path), 0666u & ~mask);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(SafeFileWriter, ReplacesAnExistingFileKeepingItsPermissions) {
    TempDir dir;
    std::string path = dir.File("old.c");
    WriteWholeFile(path, "a much longer old content");
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteFileSafely(path, "new"));
    EXPECT_EQ(ReadWholeFile(path), "new");
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(SafeFileWriter, FollowsASymlinkAndKeepsIt) {
    TempDir dir;
    std::string target = dir.File("target.c");
    std::string link = dir.File("link.c");
    WriteWholeFile(target, "old");
    fs::create_symlink(target, link);
    ASSERT_TRUE(WriteFileSafely(link, "new"));
    // A new file renamed over the link would replace the link and leave the target old.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(target), "new");
}

TEST(SafeFileWriter, KeepsTheOldFileWhenTheDiskIsFull) {
    TempDir dir;
    std::string path = dir.File("kept.c");
    WriteWholeFile(path, "precious");
    // The child may write 1024 bytes to a file but is asked for 4096, so the write must fail;
    // status 1 is the body's report of that.
    int status = RunWithFileSizeLimit(
        1024, [&] { return WriteFileSafely(path, std::string(4096, 'x')) ? 0 : 1; });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(ReadWholeFile(path), "precious");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(SafeFileWriter, WritesADeviceDirectlyAndReportsItsErrors) {
    EXPECT_TRUE(WriteFileSafely("/dev/null", "anything"));
    // The device node must still be there, not a regular file put in its place.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(WriteFileSafely("/dev/full", "anything"));
}

TEST(SafeFileWriter, FailsForAnEmptyPathOrAMissingFolder) {
    TempDir dir;
    EXPECT_FALSE(WriteFileSafely("", "x"));
    EXPECT_FALSE(WriteFileSafely(dir.File("no/such/folder.c"), "x"));
}

TEST(SafeFileWriter, AbortLeavesTheOldFileAndNoTemporary) {
    TempDir dir;
    std::string path = dir.File("kept.c");
    WriteWholeFile(path, "old");
    {
        // The inner block destroys the writer after one write and with no further call, which must
        // discard the half-written content.
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(path));
        ASSERT_TRUE(writer.Write("half"));
    }
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

} // namespace
