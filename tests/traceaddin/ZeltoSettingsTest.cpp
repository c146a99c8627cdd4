/*
 * Checks how ZeltoSettings are loaded from and saved to a settings file in a temporary folder. A
 * test either writes the file by hand and loads it, or saves settings and looks at the reloaded
 * values and the raw text. The filter flags form one string of 60, 49 for modules and then 11 for
 * severities, while the file keeps them as two tables.
 */
#include "traceaddin/ZeltoSettings.h"
#include "tests/traceaddin/ZeltoStoreFixture.h"

#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* Store = "libzeltotrace";

class ZeltoSettingsTest : public ZeltoStoreFixture {
  protected:
    void WriteStore(const std::string& text) {
        // The fixture does not create this folder, and the file cannot be written without it.
        std::filesystem::create_directories(dir_.Path() / "Talvix");
        WriteWholeFile(StoreFile(Store), text);
    }
};

TEST_F(ZeltoSettingsTest, AFirstStartGivesTheDefaultsAndCreatesNothing) {
    ZeltoSettings settings = LoadZeltoSettings(Store);
    EXPECT_EQ(settings.remoteName, "127.0.0.1");
    // The default module table covers modules 0 to 33; the others are reported as well.
    EXPECT_EQ(settings.filterFlags, std::string(49, '1') + std::string(11, '0'));
    EXPECT_FALSE(settings.autoReconnect);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
}

TEST_F(ZeltoSettingsTest, SavedSettingsReadBackWithTheirNamesAndTypes) {
    ZeltoSettings settings;
    settings.remoteName = "[fe80::1]:7000";
    settings.filterFlags = std::string(24, '1') + std::string(25, '0') + "11111110001";
    settings.autoReconnect = true;
    ASSERT_TRUE(SaveZeltoSettings(Store, settings));
    ZeltoSettings back = LoadZeltoSettings(Store);
    EXPECT_EQ(back.remoteName, settings.remoteName);
    EXPECT_EQ(back.filterFlags, settings.filterFlags);
    EXPECT_TRUE(back.autoReconnect);

    std::string file = ReadWholeFile(StoreFile(Store));
    EXPECT_NE(file.find("[Zelto%20IP]"), std::string::npos) << file;
    EXPECT_NE(file.find("Severity%20Table=11111110001\n"), std::string::npos) << file;
    EXPECT_NE(file.find("Module%20Table=" + std::string(24, '1') + std::string(25, '0') + "\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("Reconnect=1\n"), std::string::npos) << file;
}

TEST_F(ZeltoSettingsTest, ShortAndLongStoredTablesAreCoveredFlagByFlag) {
    WriteStore("[Zelto%20IP]\nSeverity%20Table=101\nModule%20Table=0000000000\n"
               "Peer%20Name=10.1.2.3\nReconnect=7\n");
    ZeltoSettings settings = LoadZeltoSettings(Store);
    // Ten stored zeros replace the first ten module flags and the other 39 stay 1; 101 replaces
    // three severity flags and the other eight stay 0.
    EXPECT_EQ(settings.filterFlags,
              std::string(10, '0') + std::string(39, '1') + "101" + std::string(8, '0'));
    EXPECT_EQ(settings.remoteName, "10.1.2.3");
    EXPECT_TRUE(settings.autoReconnect);

    WriteStore("[Zelto%20IP]\nSeverity%20Table=111111111111111\n");
    // Fifteen stored flags are cut to 11, which with 49 default module flags makes 60.
    EXPECT_EQ(LoadZeltoSettings(Store).filterFlags, std::string(60, '1'));
}

TEST_F(ZeltoSettingsTest, AStoreThatCannotBeWrittenIsAFailure) {
    // A file of that name blocks creating the folder even for root, which a permission bit would
    // not.
    WriteWholeFile(dir_.File("Talvix"), "a file where the folder should be");
    EXPECT_FALSE(SaveZeltoSettings(Store, ZeltoSettings()));
}

} // namespace
