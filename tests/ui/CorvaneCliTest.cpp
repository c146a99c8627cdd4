#include "CommandOutput.h"
#include "CorvaneCommandLine.h"
#include "CorvaneSettings.h"
#include "TempDir.h"

#include <QSettings>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// The sample configuration, with the sample Data folder as the install folder so the boot
// loaders are found; settings live in a temporary folder.
class CorvaneCli : public testing::Test {
  protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.File("config")));
        WriteSettingText(InstallDirValue, SAMPLE_RESOURCES);
    }

    CliResult Cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"corvane-cli", "--config", kConfig});
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        std::FILE* in = std::fopen("/dev/null", "r");
        int status = RunCorvaneCommandLine(arguments, out, err, in);
        std::fclose(in);
        return {status, TakeStreamText(out), TakeStreamText(err)};
    }

    std::vector<std::string> Sequence(const std::string& name) {
        return {"--type", kType, "--sequence", name};
    }

    const std::string kConfig = std::string(SAMPLE_RESOURCES) + "/Data/Corvane.xml";
    const std::string kType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
    TempDir dir;
};

// Address -> byte, from the script's Write_Memory_Block lines at or above the given address.
std::map<std::uint32_t, std::uint8_t> WrittenBytes(const std::string& script, std::uint32_t from) {
    static const std::regex line(
        "Send_HCI_VS_Write_Memory_Block 0xFF05, 0x([0-9a-f]{8}), 0x([0-9a-f]{2}), \"([0-9A-F]*)\"");
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), line);
         it != std::sregex_iterator(); ++it) {
        auto address = static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16));
        std::string data = (*it)[3];
        EXPECT_EQ(data.size(), 2 * std::stoul((*it)[2], nullptr, 16));
        if (address < from)
            continue;
        for (std::size_t i = 0; i < data.size(); i += 2)
            bytes[address + i / 2] =
                static_cast<std::uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

TEST_F(CorvaneCli, WritesTheScriptOfALoadWithTheImageBytesPairwiseExchanged) {
    std::string image = dir.File("image.hex");
    std::string bin = dir.File("image.bin");
    CommandOutput("srec_cat -generate 0 0x1000 -random -generate 0x2000 0x2400 -random -o " +
                  image + " -intel -output_block_size=16");
    CommandOutput("srec_cat " + image + " -intel -o " + bin + " -binary");
    std::string expected = ReadWholeFile(bin);
    ASSERT_EQ(expected.size(), 0x2400u) << "srec_cat gave no image";

    std::vector<std::string> arguments = Sequence("Load into RAM");
    arguments.insert(arguments.end(),
                     {"--port", "script", "--hex", image, "--script-out", dir.File("load.txt")});
    CliResult result = Cli(arguments);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Reading Boot File to Local Buffer\nWriting Boot to RAM\n"
                          "Reading file to local buffer\nLoading 100%\n"
                          "Operation Ended Successfully\n");

    std::map<std::uint32_t, std::uint8_t> written =
        WrittenBytes(ReadWholeFile(dir.File("load.txt")), 0x00800000);
    std::size_t checked = 0;
    for (std::uint32_t address = 0; address < expected.size(); ++address) {
        bool inImage = address < 0x1000 || address >= 0x2000;
        auto byte = written.find(0x00800000 + (address ^ 1));
        ASSERT_EQ(byte != written.end(), inImage) << std::hex << address;
        if (inImage) {
            ASSERT_EQ(byte->second, static_cast<std::uint8_t>(expected[address])) << address;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 0x1400u);
    EXPECT_EQ(written.size(), 0x1400u);
}

TEST_F(CorvaneCli, ListsTheTypesAndTheirSequences) {
    CliResult result = Cli({"--list"});
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.out, HasSubstr(kType + "\n    Erase chip, program and verify\n"));
    EXPECT_THAT(result.out, HasSubstr("    Read version\n"));
}

TEST_F(CorvaneCli, UnknownNamesListTheValidOnes) {
    CliResult type = Cli({"--port", "script", "--type", "NAND", "--sequence", "x"});
    EXPECT_EQ(type.status, 2);
    EXPECT_THAT(type.err, HasSubstr("unknown memory type \"NAND\""));
    EXPECT_THAT(type.err, HasSubstr("\n  " + kType));

    std::vector<std::string> arguments = Sequence("Erase everything");
    arguments.insert(arguments.end(), {"--port", "script"});
    CliResult sequence = Cli(arguments);
    EXPECT_EQ(sequence.status, 2);
    EXPECT_THAT(sequence.err, HasSubstr("\n  Verify only\n"));
}

TEST_F(CorvaneCli, RefusesBadArguments) {
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {},
             {"--port", "script"},
             {"--port", "jtag:4", "--type", "t", "--sequence", "s"},
             {"--list", "--yes", "--no"},
             {"--bogus"}}) {
        CliResult result = Cli(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr("Usage: corvane-cli"));
    }
}

TEST_F(CorvaneCli, AMissingConfigurationIsReported) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int status = RunCorvaneCommandLine({"corvane-cli", "--config", dir.File("none.xml"), "--list"},
                                       out, err, stdin);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(TakeStreamText(err), "Error: Cannot Find XML file\n");
    TakeStreamText(out);
}

TEST_F(CorvaneCli, AFailedOperationExitsWithOne) {
    std::vector<std::string> arguments = Sequence("Erase chip, program and verify");
    arguments.insert(arguments.end(), {"--jtag-driver", "remote_bitbang " + dir.File("none")});
    arguments.insert(arguments.end(), {"--port", "jtag:1", "--hex", dir.File("x.hex")});
    CliResult result = Cli(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "ERROR - Parallel port access.\nERROR : Initialization failed!!!\n"
                          "Operation failed\n");
}

TEST_F(CorvaneCli, QuestionsAreAnsweredByTheOptions) {
    std::string existing = dir.File("old.hex");
    WriteWholeFile(existing, "keep me");
    std::vector<std::string> arguments = Sequence("Read back 64 KB");
    arguments.insert(arguments.end(), {"--port", "script", "--hex", existing});
    // No answer given and no terminal: No.
    CliResult declined = Cli(arguments);
    EXPECT_EQ(declined.status, 1);
    EXPECT_THAT(declined.err,
                HasSubstr("Question: The File alread exist. \nOverwrite the File?\n"));
    EXPECT_THAT(declined.out, HasSubstr("Operation Canceled\nOperation failed\n"));
    EXPECT_EQ(ReadWholeFile(existing), "keep me");

    arguments.push_back("--yes");
    CliResult accepted = Cli(arguments);
    EXPECT_THAT(accepted.out, HasSubstr("HEX file opened\nReading from device\nReading 0%\n"
                                        "Send_HCI_VS_Read_Memory_Block not supported\n"
                                        "Operation failed\n"));
    EXPECT_EQ(ReadWholeFile(existing), "keep me");
}

TEST_F(CorvaneCli, WithoutAScriptFileNothingIsSavedAndTheUserIsTold) {
    std::vector<std::string> arguments = Sequence("Erase sector 0 and program");
    arguments.insert(arguments.end(), {"--port", "script", "--hex", dir.File("x.hex")});
    CliResult result = Cli(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.out,
                HasSubstr("Send_HCI_Wait_Flush_Busy not supported\nOperation failed\n"));

    arguments = Sequence("Load into RAM");
    WriteWholeFile(dir.File("x.hex"), ":0400000001020304F2\n:00000001FF\n");
    arguments.insert(arguments.end(), {"--port", "script", "--hex", dir.File("x.hex")});
    result = Cli(arguments);
    EXPECT_EQ(result.status, 0);
    EXPECT_THAT(result.err, HasSubstr("--script-out"));
}

} // namespace
