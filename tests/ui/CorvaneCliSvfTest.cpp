// corvane-cli --port svf: the JTAG form written as an SVF file, played by OpenOCD against the
// simulated target (its erases in TCK time at the file's frequency), a target whose flash or
// core does not do what the file expects, the exact file for a small image, and what SVF mode
// refuses.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/OpenOcdRun.h"
#include "tests/hardware/SimTargetSession.h"

#include <QSettings>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;

namespace {

const std::string kType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
// A board clocked at the file's 10 kHz: a word program takes 2 TCK, an erase 300 ms of them.
const std::string kFrequency = "10000";
const std::vector<std::string> kBoardTiming = {"--tck-hz", kFrequency,        "--erase-ms",
                                               "300",      "--program-edges", "2"};

class CorvaneCliSvfTest : public testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.File("config")));
    }

    std::string RunCli(const std::string& arguments) {
        return CommandOutput("cd " + std::string(SAMPLE_RESOURCES) + " && XDG_CONFIG_HOME=" +
                             dir.File("config") + " " CORVANE_CLI_PATH " " + arguments + " 2>" +
                             dir.File("err.txt") + "; echo \"exit $?\"");
    }
    std::string WriteSvf(const std::string& sequence, const std::string& image,
                         const std::string& extra = " --svf-frequency " + kFrequency) {
        return RunCli("--port svf --svf-out " + svf + " --type '" + kType + "' --sequence '" +
                      sequence + "' --hex " + image + extra);
    }
    std::vector<std::string> Target(std::vector<std::string> extra) {
        extra.insert(extra.begin(), kBoardTiming.begin(), kBoardTiming.end());
        return extra;
    }

    TempDir dir;
    std::string svf = dir.File("operation.svf");
};

TEST_F(CorvaneCliSvfTest, OpenOcdPlaysEraseProgramAndVerifyIntoTheFlash) {
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x200 -random -o " + image + " -intel");
    EXPECT_EQ(WriteSvf("Erase chip, program and verify", image),
              "Erasing - 100%\nReading file to local buffer\nProgramming 100%\nVerifying 100%\n"
              "Operation Ended Successfully\nexit 0\n");
    std::string flash = dir.File("flash.hex");
    {
        SimTargetProcess target(Target({"--dump-hex", flash}));
        ASSERT_FALSE(target.Address().empty());
        EXPECT_THAT(PlaySvf(dir.Path().string(), target.Address(), svf),
                    HasSubstr("svf file programmed successfully"));
        target.Stop();
    }
    EXPECT_EQ(CommandOutput("srec_cmp " + image + " -intel " + flash +
                            " -intel -crop 0 0x200 && echo same"),
              "same\n");
}

// Each failure of the live path stops the player with a TDO mismatch: cells that hold zeros
// where the image has ones (no erase reaches them), an erase that fails, a core that halts in
// Thumb state (the file can only switch an ARM core).
TEST_F(CorvaneCliSvfTest, TheHardwareFailingAnExpectationStopsThePlayer) {
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0x10000 0x10040 -constant 0xA5 -o " + image + " -intel");
    std::string zeros = dir.File("zeros.hex");
    CommandOutput("srec_cat -generate 0x10000 0x10040 -constant 0 -o " + zeros + " -intel");
    // Thumb code to halt in: B . at 0 (erased flash would run away and trap into ARM state).
    std::string thumbLoop = dir.File("thumb-loop.hex");
    WriteWholeFile(thumbLoop, ":02000000E7FE19\r\n:00000001FF\r\n");
    struct Case {
        const char* name;
        std::vector<std::string> target;
        const char* sequence;
    };
    for (const Case& c :
         {Case{"cells hold zeros", {"--load-hex", zeros}, "Erase sector 0 and program"},
          Case{"erase fails", {"--fault", "erase-fails"}, "Erase chip, program and verify"},
          Case{"Thumb core", {"--thumb", "--load-hex", thumbLoop}, "Erase sector 0 and program"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_THAT(WriteSvf(c.sequence, image),
                    HasSubstr("Operation Ended Successfully\nexit 0\n"));
        SimTargetProcess target(Target(c.target));
        ASSERT_FALSE(target.Address().empty());
        std::string played = PlaySvf(dir.Path().string(), target.Address(), svf);
        EXPECT_THAT(played, HasSubstr("tdo check error at line"));
        EXPECT_THAT(played, testing::EndsWith("exit 1\n"));
    }
}

TEST_F(CorvaneCliSvfTest, ASmallImageGivesTheKnownFile) {
    std::string image = dir.File("small.hex");
    WriteWholeFile(image, ":080000000123456789ABCDEF38\n:00000001FF\n");
    ASSERT_THAT(WriteSvf("Erase chip, program and verify", image, ""),
                HasSubstr("Operation Ended Successfully\nexit 0\n"));
    EXPECT_EQ(ReadWholeFile(svf),
              ReadWholeFile(std::string(TEST_DATA) + "/erase-program-verify-8-bytes.svf"));
}

TEST_F(CorvaneCliSvfTest, SequencesThatReadAndAMissingFileAreUsageErrors) {
    std::string image = dir.File("read.hex");
    EXPECT_EQ(WriteSvf("Read back 64 KB", image), "exit 2\n");
    EXPECT_THAT(
        ReadWholeFile(dir.File("err.txt")),
        HasSubstr("\"Read back 64 KB\" reads from the device, which an SVF file cannot do"));
    EXPECT_EQ(RunCli("--port svf --type '" + kType + "' --sequence 'Verify only' --hex " + image),
              "exit 2\n");
    EXPECT_THAT(ReadWholeFile(dir.File("err.txt")), HasSubstr("name it with --svf-out"));
}

} // namespace
