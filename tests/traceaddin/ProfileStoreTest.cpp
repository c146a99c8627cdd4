/*
 * Checks the profile store against real ini files in a temporary folder. Most tests write a file,
 * load it, call Save, Read or Delete, and then compare both the listed names and the exact file
 * text, since the two must stay in step even when a write fails. The last test checks how the
 * file's path is derived from the library's path and the environment.
 */
#include "traceaddin/ProfileStore.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The flag strings hold 11 severity digits and 49 module digits; the two profiles differ in both,
// so a mix-up shows.
const ProfileFlags kQuiet{"00011000000", std::string(49, '0')};
const ProfileFlags kLoud{"11111110000", std::string(49, '1')};

// A profile file with the given section names, each holding one key.
std::string SectionsText(int count, const std::string& prefix = "p") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[" + prefix + std::to_string(i) + "]\nModuleFlag=1\n";
    return text;
}

// Load replaces the file and reads it into the store; tests that need a missing file call
// store.Load directly.
class ProfileStoreTest : public testing::Test {
  protected:
    void Load(const std::string& text) {
        WriteWholeFile(path, text);
        store.Load(path);
    }

    TempDir dir;
    // Initialised from dir, which therefore has to be declared first.
    std::string path = dir.File("libzeltotrace.ini");
    ProfileStore store;
};

TEST_F(ProfileStoreTest, ListsTheFirst32DistinctSectionNamesInFileOrder) {
    // The repeated [B] is dropped while [b] counts as its own name, so B, b and a leave 29 of the
    // 32 places, filled by p0 to p28.
    Load("[B]\n[b]\n[B]\n[a]\n" + SectionsText(40));
    ASSERT_EQ(store.Names().size(), ProfileStore::kMaxProfiles);
    EXPECT_EQ(std::vector<std::string>(store.Names().begin(), store.Names().begin() + 4),
              (std::vector<std::string>{"B", "b", "a", "p0"}));
    EXPECT_EQ(store.Names().back(), "p28");
}

TEST_F(ProfileStoreTest, AMissingFileIsAnEmptyStoreAndSavingCreatesItsFolder) {
    // Neither config nor Talvix exists yet, so Save has to create both levels.
    path = dir.File("config/Talvix/libzeltotrace.ini");
    store.Load(path);
    EXPECT_TRUE(store.Names().empty());
    ASSERT_EQ(store.Save("Quiet", kQuiet), ProfileSaveResult::Saved);
    EXPECT_EQ(ReadWholeFile(path),
              "[Quiet]\nSeverityFlag=00011000000\nModuleFlag=" + std::string(49, '0') + "\n");
    EXPECT_EQ(store.Names(), std::vector<std::string>{"Quiet"});
}

TEST_F(ProfileStoreTest, SavingAgainRewritesTheProfileAndKeepsTheRestOfTheFile) {
    Load("; mine\n[Quiet]\nSeverityFlag=1\n\n[Other]\nModuleFlag=0\n");
    ASSERT_EQ(store.Save("Quiet", kLoud), ProfileSaveResult::Saved);
    // The old severity value is replaced and the missing ModuleFlag is added inside the section,
    // before the blank line; the leading comment and [Other] keep their text.
    EXPECT_EQ(ReadWholeFile(path), "; mine\n[Quiet]\nSeverityFlag=11111110000\nModuleFlag=" +
                                       std::string(49, '1') + "\n\n[Other]\nModuleFlag=0\n");
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"Quiet", "Other"}));
}

TEST_F(ProfileStoreTest, NamesDifferingInCaseAreTwoProfiles) {
    store.Load(path);
    ASSERT_EQ(store.Save("Quiet", kQuiet), ProfileSaveResult::Saved);
    ASSERT_EQ(store.Save("quiet", kLoud), ProfileSaveResult::Saved);
    EXPECT_EQ(store.Names(), (std::vector<std::string>{"Quiet", "quiet"}));
    EXPECT_EQ(store.Read("Quiet")->moduleFlag, kQuiet.moduleFlag);
    EXPECT_EQ(store.Read("quiet")->moduleFlag, kLoud.moduleFlag);
    // Matches neither spelling, so a lookup that ignored case would fail here.
    EXPECT_FALSE(store.Read("QUIET"));
    EXPECT_TRUE(store.Delete("quiet"));
    EXPECT_EQ(store.Names(), std::vector<std::string>{"Quiet"});
    EXPECT_EQ(store.Read("Quiet")->severityFlag, kQuiet.severityFlag);
}

TEST_F(ProfileStoreTest, At32ProfilesNothingIsSavedUntilOneIsDeleted) {
    Load(SectionsText(32));
    std::string before = ReadWholeFile(path);
    // Covers a new name and a listed one: at the limit even rewriting p5 is refused.
    for (const char* name : {"new", "p5"}) {
        EXPECT_EQ(store.Save(name, kQuiet), ProfileSaveResult::Full) << name;
        EXPECT_EQ(ReadWholeFile(path), before) << name;
    }
    // This leaves 31 profiles, so the next save fits and goes to the end of the list.
    ASSERT_TRUE(store.Delete("p5"));
    EXPECT_EQ(store.Save("new", kQuiet), ProfileSaveResult::Saved);
    EXPECT_EQ(store.Names().back(), "new");
    EXPECT_EQ(store.Names().size(), ProfileStore::kMaxProfiles);
}

TEST_F(ProfileStoreTest, ReadGivesEmptyValuesForMissingKeys) {
    Load("[Half]\nModuleFlag=101\n");
    // A section without the key still reads as a profile with an empty value, whereas an unknown
    // name gives no result at all.
    ASSERT_TRUE(store.Read("Half"));
    EXPECT_EQ(store.Read("Half")->severityFlag, "");
    EXPECT_EQ(store.Read("Half")->moduleFlag, "101");
    EXPECT_FALSE(store.Read("Gone"));
}

TEST_F(ProfileStoreTest, DeleteRefusesUnlistedNamesAndForgetsSectionsAlreadyGone) {
    Load("[a]\nModuleFlag=1\n[b]\nModuleFlag=1\n");
    EXPECT_FALSE(store.Delete("c"));
    // Removes [a] behind the store's back: its list still has the name, so Delete succeeds and
    // drops it.
    WriteWholeFile(path, "[b]\nModuleFlag=1\n");
    EXPECT_TRUE(store.Delete("a"));
    EXPECT_TRUE(store.Delete("b"));
    EXPECT_TRUE(store.Names().empty());
    EXPECT_EQ(ReadWholeFile(path), "");
}

TEST_F(ProfileStoreTest, AFailedWriteChangesNeitherTheFileNorTheList) {
    Load("[Kept]\nModuleFlag=1\n");
    // Full disk: the child sees writes fail past a few bytes.
    int status = RunWithFileSizeLimit(16, [&] {
        // The check runs in the child, so its outcome comes back as the exit status, 0 when the
        // save failed and the list was unchanged.
        bool failed = store.Save("New", kQuiet) == ProfileSaveResult::WriteFailed;
        return failed && store.Names() == std::vector<std::string>{"Kept"} ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadWholeFile(path), "[Kept]\nModuleFlag=1\n");

    // A folder that cannot be made: a file stands where it should be.
    WriteWholeFile(dir.File("blocked"), "");
    store.Load(dir.File("blocked/libzeltotrace.ini"));
    EXPECT_EQ(store.Save("New", kQuiet), ProfileSaveResult::WriteFailed);
    EXPECT_TRUE(store.Names().empty());
}

TEST_F(ProfileStoreTest, ANameWithALineBreakIsNotWritten) {
    Load("[Kept]\n");
    // A section header takes one line, so this name could not be read back as written.
    EXPECT_EQ(store.Save("two\nlines", kQuiet), ProfileSaveResult::WriteFailed);
    EXPECT_EQ(ReadWholeFile(path), "[Kept]\n");
    EXPECT_EQ(store.Names(), std::vector<std::string>{"Kept"});
}

TEST(ProfileFilePath, IsTheLibrarysNameInLowerCaseUnderTheConfigurationFolder) {
    // Copied into strings because setenv may invalidate the pointers getenv returned; an unset
    // XDG_CONFIG_HOME is remembered as empty and unset again at the end.
    std::string xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", "/home/Ann", 1);
    unsetenv("XDG_CONFIG_HOME");
    // The capitals in Ann show that only the file name is lowered, not the folders before it.
    EXPECT_EQ(ProfileFilePath("/Opt/Lib/LibZeltoTrace.so"),
              "/home/Ann/.config/Talvix/libzeltotrace.ini");
    // XDG_CONFIG_HOME now takes precedence over HOME, and a library name without a folder works
    // too.
    setenv("XDG_CONFIG_HOME", "/var/Conf", 1);
    EXPECT_EQ(ProfileFilePath("libZeltoTrace.so"), "/var/Conf/Talvix/libzeltotrace.ini");
    setenv("HOME", home.c_str(), 1);
    if (xdg.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
}

} // namespace
