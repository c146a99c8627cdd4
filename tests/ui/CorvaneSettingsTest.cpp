/*
 * Checks that settings survive a write and a read, which defaults apply when nothing is stored,
 * and where the install folder is looked for. The fixture points QSettings and the XDG data
 * variables at a temporary folder before a test body runs, so the functions under test and the
 * helpers that plant files work on the same places. Some tests write through the settings
 * functions, others put raw text in the store file to stand for another writer. The redirection is
 * process-wide, so it has to be in place before the first read or write.
 */
#include "ui/CorvaneSettings.h"
#include "tests/common/TempDir.h"
#include "ui/CRegistryKey.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every test gets its own settings folder and data folders, never the user's or the system's.
class CorvaneSettings : public ::testing::Test {
  protected:
    // Both QSettings formats are redirected, so the store lands under the test's folder whichever
    // of the two is used. The user, local and system folders are just named here; a test that
    // needs one creates it.
    void SetUp() override {
        QString folder = QString::fromStdString(dir_.Path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
        setenv("XDG_DATA_HOME", dir_.File("user").c_str(), 1);
        // A colon-separated list searched from the left, so local outranks system.
        setenv("XDG_DATA_DIRS", (dir_.File("local") + ":" + dir_.File("system")).c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_DATA_DIRS");
    }

    // A data folder under the test's folder, with a configuration in it.
    std::string DataFolder(const std::string& base) {
        std::filesystem::create_directories(dir_.Path() / base / "corvane" / "Data");
        // The file is what makes the folder count: a bare Data directory is passed over.
        WriteWholeFile(dir_.File(base + "/corvane/Data/Corvane.xml"), "<FlashUpdate/>");
        return dir_.File(base + "/corvane");
    }

    // QSettings builds this path from the organization and application names below the folder
    // given to setPath.
    std::string StoreFile() const { return dir_.File("Talvix/Corvane.conf"); }
    void WriteStore(const std::string& text) {
        // A test may call this before anything was stored, when the directory does not exist yet.
        std::filesystem::create_directories(dir_.Path() / "Talvix");
        WriteWholeFile(StoreFile(), text);
    }

    // GoogleTest builds a new fixture object for each test, so no test sees files left by another.
    TempDir dir_;
};

TEST_F(CorvaneSettings, AFirstStartReadsTheDefaultsAndCreatesNothing) {
    for (const std::string& name : {HexFileNameValueName(1), std::string(PortValue),
                                    std::string(TypeValue), std::string(TypeAvailableSeqValue)})
        EXPECT_EQ(ReadSettingText(name), "") << name;
    EXPECT_EQ(ReadManualCs0(), 0u);
    EXPECT_EQ(InstallFolder(), TALVIX_DATA_DIR);
    EXPECT_FALSE(CRegistryKey(SettingsKeyPath, false).IsOpen());
    // Comes last so that it covers all the reads above and the attempt to open the key: none of
    // them may leave a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(CorvaneSettings, TheFirstWriteCreatesTheStoreAndValuesReadBack) {
    EXPECT_EQ(HexFileNameValueName(3), "HEX File Name3");
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(WriteSettingText(HexFileNameValueName(n), "/tmp/image" + std::to_string(n)));
    // Commas and double quotes have a meaning of their own in an INI file, so this text comes back
    // whole only if they are escaped.
    EXPECT_TRUE(WriteSettingText(PortValue, "/dev/ttyUSB0 - USB serial, \"FT232R\""));
    EXPECT_TRUE(WriteSettingText(TypeAvailableSeqValue, ""));
    EXPECT_TRUE(WriteManualCs0(1));

    EXPECT_TRUE(std::filesystem::exists(StoreFile()));
    EXPECT_EQ(ReadSettingText(HexFileNameValueName(2)), "/tmp/image2");
    // Number 4 was not written, so it reads as empty although its neighbours exist.
    EXPECT_EQ(ReadSettingText(HexFileNameValueName(4)), "");
    EXPECT_EQ(ReadSettingText(PortValue), "/dev/ttyUSB0 - USB serial, \"FT232R\"");
    EXPECT_EQ(ReadSettingText(TypeAvailableSeqValue), "");
    EXPECT_EQ(ReadManualCs0(), 1u);
    // Zero is also the default, so it is written over a stored 1: a write that did nothing would
    // still read 1.
    EXPECT_TRUE(WriteManualCs0(0));
    EXPECT_EQ(ReadManualCs0(), 0u);
}

// Leading blanks and a sign are accepted and reading stops at the first other character, so " \t7
// checked" gives 7. A negative number wraps to 32 bits, and text without a number gives 0.
TEST_F(CorvaneSettings, ReadsManualCs0FromADecimalText) {
    struct Case {
        std::string text;
        std::uint32_t expected;
    } cases[] = {
        {"1", 1},
        {" \t7 checked", 7},
        {"+3", 3},
        {"-1", 0xFFFFFFFF},
        {"yes", 0},
        {"", 0},
        {"0000000000000000012", 12}, // 19 characters and the NUL fill the 20 bytes
        {"00000000000000000012", 0}, // one more is too long
    };
    for (const Case& c : cases) {
        // The cases share one value in the store. A failed write would leave the previous case's
        // text to be read, hence the ASSERT.
        ASSERT_TRUE(WriteSettingText(ManualCs0Value, c.text));
        EXPECT_EQ(ReadManualCs0(), c.expected) << '"' << c.text << '"';
    }
}

// The text and its NUL must fit in 260 bytes; a longer text reads as absent.
TEST_F(CorvaneSettings, ATextLongerThanTheBufferReadsAsAbsent) {
    std::string fits(259, 'x');
    ASSERT_TRUE(WriteSettingText(PortValue, fits));
    EXPECT_EQ(ReadSettingText(PortValue), fits);
    // The write of 260 characters still succeeds; the limit shows when the value is read.
    ASSERT_TRUE(WriteSettingText(PortValue, fits + "x"));
    EXPECT_EQ(ReadSettingText(PortValue), "");
    std::string wide;
    // Each letter takes two bytes in UTF-8: 130 letters make 260 bytes, and the NUL makes 261.
    // Counted in characters the text would fit, so this pins the limit to bytes.
    for (int i = 0; i < 130; ++i)
        wide += "\xC3\xA9";
    ASSERT_TRUE(WriteSettingText(PortValue, wide));
    EXPECT_EQ(ReadSettingText(PortValue), "");
}

TEST_F(CorvaneSettings, TheInstallFolderComesFromTheStoreAsAnInstallerWritesIt) {
    // The key has a plain space, where QSettings itself would write %20. Both spellings have to be
    // found.
    WriteStore("[General]\nInstall Dir=/opt/corvane\n");
    EXPECT_EQ(InstallFolder(), "/opt/corvane");
}

TEST_F(CorvaneSettings, AnEmptyInstallFolderMeansTheInstalledDataFolder) {
    WriteStore("[General]\nInstall Dir=\n");
    EXPECT_EQ(InstallFolder(), TALVIX_DATA_DIR);
}

// Folders are added from the lowest rank to the highest, so each new one must take over from the
// one before: system, then local, then user.
TEST_F(CorvaneSettings, TheInstalledDataFolderIsTheFirstDataFolderWithAConfiguration) {
    EXPECT_EQ(InstallFolder(), TALVIX_DATA_DIR);
    std::string system = DataFolder("system");
    EXPECT_EQ(InstallFolder(), system);
    std::string local = DataFolder("local");
    EXPECT_EQ(InstallFolder(), local);
    std::filesystem::create_directories(dir_.Path() / "user" / "corvane" / "Data");
    EXPECT_EQ(InstallFolder(), local) << "a user folder without a configuration is passed over";
    std::string user = DataFolder("user");
    EXPECT_EQ(InstallFolder(), user);
    // The user folder still holds its configuration, but the variable no longer leads to it, so
    // the search falls to local.
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(InstallFolder(), local) << "a relative XDG folder is ignored";
}

TEST_F(CorvaneSettings, AKeyOutsideTheStoresShapeNeverOpens) {
    // The paths each miss the shape in one way: no Software root, no last level, and one level too
    // many.
    for (const std::string& path : {std::string("Talvix\\Corvane"), std::string("Software\\Talvix"),
                                    std::string("Software\\Talvix\\Corvane\\Sub")}) {
        CRegistryKey key(path, true);
        EXPECT_FALSE(key.IsOpen()) << path;
        EXPECT_FALSE(key.WriteString(PortValue, "x")) << path;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

} // namespace
