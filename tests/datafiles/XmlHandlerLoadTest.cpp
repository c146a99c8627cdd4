// Where Load finds the configuration: Data/Corvane.xml under the current directory first, then
// under the install folder.
#include "datafiles/CFlashProgrammerXmlHandler.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The smallest document that loads with a title; the title tells which of the two files was read.
std::string Config(const std::string& title) {
    return "<FlashUpdate><Name>" + title + "</Name><FlashTypes/></FlashUpdate>";
}

// Gives each test a current directory and an install folder of its own, both without a
// configuration until PutRelative or PutInstalled adds one.
class XmlHandlerLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::create_directories(dir_.Path() / "work");
        fs::create_directories(dir_.Path() / "install" / "Data");
        fs::current_path(dir_.Path() / "work");
    }
    // The current directory belongs to the whole process, so it is put back before dir_ is
    // destroyed and other tests run.
    void TearDown() override { fs::current_path(previous_); }

    void PutRelative(const std::string& text) {
        // Relative paths, so this lands under "work", the current directory set in SetUp.
        fs::create_directories("Data");
        WriteWholeFile("Data/Corvane.xml", text);
    }
    void PutInstalled(const std::string& text) {
        WriteWholeFile(dir_.File("install/Data/Corvane.xml"), text);
    }

    bool Load() {
        // The folder is passed as a callback, and counting its calls shows whether Load needed it.
        return handler_.Load([this] {
            ++installFolderReads_;
            return dir_.File("install");
        });
    }

    TempDir dir_;
    fs::path previous_;
    CFlashProgrammerXmlHandler handler_;
    int installFolderReads_ = 0;
};

TEST_F(XmlHandlerLoad, TheCurrentDirectoryWinsAndTheInstallFolderIsNotAsked) {
    PutRelative(Config("relative"));
    PutInstalled(Config("installed"));
    ASSERT_TRUE(Load());
    EXPECT_EQ(handler_.ConfigTitle(), "relative");
    EXPECT_EQ(installFolderReads_, 0);
}

TEST_F(XmlHandlerLoad, FallsBackToTheInstallFolder) {
    PutInstalled(Config("installed"));
    ASSERT_TRUE(Load());
    EXPECT_EQ(handler_.ConfigTitle(), "installed");
}

TEST_F(XmlHandlerLoad, AFileThatIsNotXmlCountsAsMissing) {
    // The root element is never closed, so parsing fails and the search goes on.
    PutRelative("<FlashUpdate>");
    PutInstalled(Config("installed"));
    ASSERT_TRUE(Load());
    EXPECT_EQ(handler_.ConfigTitle(), "installed");
}

TEST_F(XmlHandlerLoad, FailsWhenNeitherPlaceHasIt) {
    PutInstalled("not xml");
    EXPECT_FALSE(Load());
    // The install folder was asked for once, so the failure comes after both places were tried.
    EXPECT_EQ(installFolderReads_, 1);
    EXPECT_TRUE(handler_.FlashTypes().empty());
}

} // namespace
