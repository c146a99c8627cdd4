/*
 * Runs the corvane-cli command line and checks its exit status, its exact messages and the files
 * it leaves behind. A test usually builds an argument list with Sequence, adds the port and file
 * options and passes it to Cli, which calls RunCorvaneCommandLine in this process and hands back
 * the status and both output texts. The tests that need a terminal, a redirected standard input or
 * streams of their own set up the run themselves. Input files have to be on disk before the run,
 * and the tests expect status 0 for a finished run, 1 for one that failed and 2 for arguments that
 * were refused.
 */
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "ui/CorvaneCommandLine.h"
#include "ui/CorvaneSettings.h"

#include <QSettings>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <poll.h>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// The return value of RunCorvaneCommandLine stands in for the exit status. The two texts are kept
// apart because many tests compare one of them as a whole.
struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// The sample configuration, with the sample Data folder as the install folder so the boot
// loaders are found; settings live in a temporary folder.
class CorvaneCli : public testing::Test {
  protected:
    // QSettings::setPath acts on the whole process, so each test points it at its own temporary
    // folder again.
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.File("config")));
        // This has to follow setPath, which does not affect QSettings objects that exist already;
        // written earlier, the install folder would land in the settings of whoever runs the
        // tests.
        WriteSettingText(InstallDirValue, SAMPLE_RESOURCES);
    }

    // Puts the program name and the sample configuration in front of the arguments. A test may
    // still pass a --config of its own: it comes later in the list, and the later one counts.
    CliResult Cli(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"corvane-cli", "--config", kConfig});
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        // An empty input that is no terminal: a question the program asks finds no answer here and
        // counts as No unless the arguments hold --yes.
        std::FILE* in = std::fopen("/dev/null", "r");
        int status = RunCorvaneCommandLine(arguments, out, err, in);
        std::fclose(in);
        return {status, TakeStreamText(out), TakeStreamText(err)};
    }

    // Picks the sequence by name within the first sample type. The caller still has to add the
    // port and the files.
    std::vector<std::string> Sequence(const std::string& name) {
        return {"--type", kType, "--sequence", name};
    }

    const std::string kConfig = std::string(SAMPLE_RESOURCES) + "/Data/Corvane.xml";
    // Has to match the type's name in the sample configuration letter for letter. It is the first
    // type there, so "--type 1" picks the same one.
    const std::string kType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
    TempDir dir;
};

// Address -> byte, from the script's Write_Memory_Block lines at or above the given address.
std::map<std::uint32_t, std::uint8_t> WrittenBytes(const std::string& script, std::uint32_t from) {
    // Groups: the address, the byte count and the data, with lower case digits in the first two
    // and upper case in the data. A line of another shape is passed over without an error, so the
    // caller has to check how many bytes came back.
    static const std::regex line(
        "Send_HCI_VS_Write_Memory_Block 0xFF05, 0x([0-9a-f]{8}), 0x([0-9a-f]{2}), \"([0-9A-F]*)\"");
    std::map<std::uint32_t, std::uint8_t> bytes;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), line);
         it != std::sregex_iterator(); ++it) {
        auto address = static_cast<std::uint32_t>(std::stoul((*it)[1], nullptr, 16));
        std::string data = (*it)[3];
        // The count is in bytes and the data has two digits for each: 0x10 goes with 32 digits.
        // The check stands before the address filter, so it covers the skipped blocks as well.
        EXPECT_EQ(data.size(), 2 * std::stoul((*it)[2], nullptr, 16));
        // A block is judged by its start address alone, so one that starts lower is left out
        // whole.
        if (address < from)
            continue;
        // i counts digits, so i / 2 is the byte's offset: i = 6 takes the fourth pair and stores
        // it at address + 3. An address written twice keeps the later byte, as memory would.
        for (std::size_t i = 0; i < data.size(); i += 2)
            bytes[address + i / 2] =
                static_cast<std::uint8_t>(std::stoul(data.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Loads a random image with a hole in script mode, reads the bytes back out of the saved script
// and compares them with a flat copy of the same image.
TEST_F(CorvaneCli, WritesTheScriptOfALoadWithTheImageBytesPairwiseExchanged) {
    std::string image = dir.File("image.hex");
    std::string bin = dir.File("image.bin");
    // The ends are exclusive, so the image holds 0x0000-0x0FFF and 0x2000-0x23FF, with nothing
    // between them.
    CommandOutput("srec_cat -generate 0 0x1000 -random -generate 0x2000 0x2400 -random -o " +
                  image + " -intel -output_block_size=16");
    // In the flat binary a byte's offset is its address. The hole is padded there, which makes the
    // file 0x2400 bytes long although the image has 0x1400.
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

    // Image address 0 is loaded at 0x00800000. Blocks that start lower, such as any from the boot
    // stage, are not part of the comparison.
    std::map<std::uint32_t, std::uint8_t> written =
        WrittenBytes(ReadWholeFile(dir.File("load.txt")), 0x00800000);
    std::size_t checked = 0;
    for (std::uint32_t address = 0; address < expected.size(); ++address) {
        // False inside the hole, where the flat file has padding that must not show up in the
        // script.
        bool inImage = address < 0x1000 || address >= 0x2000;
        // Flipping the lowest bit exchanges the two bytes of each 16-bit word: image byte 0 is
        // looked up at 0x00800001 and byte 1 at 0x00800000. Both parts of the image start and end
        // on even addresses, so no exchange reaches into the hole.
        auto byte = written.find(0x00800000 + (address ^ 1));
        // Tests both ways: a byte of the image has to be written, and a byte of the hole must not
        // be. It also guards the use of the iterator below.
        ASSERT_EQ(byte != written.end(), inImage) << std::hex << address;
        if (inImage) {
            ASSERT_EQ(byte->second, static_cast<std::uint8_t>(expected[address])) << address;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 0x1400u);
    // 0x1000 + 0x400 bytes. The loop stops at the image's end, so the size of the map is what
    // shows that nothing was written past it.
    EXPECT_EQ(written.size(), 0x1400u);
}

// A terminal that takes no escape sequences (TERM=dumb) gets each line once, as a file does.
TEST_F(CorvaneCli, ADumbTerminalGetsNoEscapeSequences) {
    // The test keeps this master end of a pseudo terminal and reads from it what the program
    // writes to the other end. O_NOCTTY keeps it from becoming the controlling terminal of the
    // test process.
    int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // Granting and unlocking have to come before the other end is opened by its name.
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    std::FILE* out = std::fopen(ptsname(terminal), "w");
    ASSERT_NE(out, nullptr);
    const char* term = std::getenv("TERM");
    // Copied because setenv may invalidate the pointer from getenv. An empty optional means that
    // TERM was not set, which is restored differently from an empty value.
    std::optional<std::string> previousTerm =
        term ? std::optional<std::string>(term) : std::nullopt;
    setenv("TERM", "dumb", 1);
    // Cli is no use here, as it writes to temporary files and the program has to see a terminal.
    std::vector<std::string> arguments = {"corvane-cli", "--config", kConfig};
    // Sequence returns a new vector at each call, so its begin and end could not come from two
    // calls; the loop keeps one result alive.
    for (const std::string& argument : Sequence("Load into RAM"))
        arguments.push_back(argument);
    arguments.insert(arguments.end(), {"--port", "script", "--hex",
                                       std::string(SAMPLE_RESOURCES) + "/samples/firmware.hex",
                                       "--script-out", dir.File("load.txt")});
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunCorvaneCommandLine(arguments, out, err, stdin), 0);
    // TERM belongs to the whole process, so it is put back before the checks for the sake of later
    // tests.
    if (previousTerm)
        setenv("TERM", previousTerm->c_str(), 1);
    else
        unsetenv("TERM");
    // Closing flushes what stdio still holds into the terminal, so it has to come before the
    // reading below.
    std::fclose(out);
    TakeStreamText(err);

    std::string shown;
    char buffer[4096];
    // Ends when nothing arrives for 200 ms, or when read reports the end or an error, which is how
    // a terminal whose other end is closed may answer. Either way the test does not hang.
    for (pollfd entry{terminal, POLLIN, 0}; poll(&entry, 1, 200) > 0;) {
        ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    close(terminal);
    // The program writes a plain \n; the terminal turns it into \r\n.
    EXPECT_THAT(shown, HasSubstr("Loading 100%\r\nOperation Ended Successfully\r\n"));
    EXPECT_EQ(shown.find('\033'), std::string::npos);
}

TEST_F(CorvaneCli, ListsTheTypesAndTheirSequencesWithTheirNumbers) {
    CliResult result = Cli({"--list"});
    EXPECT_EQ(result.status, 0);
    // The expected text runs from the first type's line to the start of the second type's, so a
    // sequence or a mark too many or too few in between fails the test.
    EXPECT_THAT(result.out, HasSubstr("\n1  " + kType +
                                      "\n    1  Erase chip, program and verify  "
                                      "(not in script mode)\n"
                                      "    2  Erase sector 0 and program  (not in script "
                                      "mode)\n    3  Verify only  (not in script mode)\n"
                                      "    4  Read back 64 KB  (not in script mode)  "
                                      "(not in SVF mode)\n"
                                      "    5  Load into RAM  (not in SVF mode)  (not on JTAG)\n"
                                      "    6  Read version  (not in script mode)  (not in "
                                      "SVF mode)  (not on JTAG)\n\n2  16-bit NOR flash, 2 MB"));
}

// "--hex -" reads the image from standard input; a read-back, which writes its file, refuses it
// rather than make a file named "-".
TEST_F(CorvaneCli, AHexOfDashIsStandardInput) {
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x100 -random -o " + image + " -intel");
    // Runs the built program through a shell, since its standard input has to be redirected.
    // QSettings::setPath does not reach another process, so XDG_CONFIG_HOME moves the settings
    // there, and the echo adds the exit status to the captured text.
    std::string load =
        CommandOutput("cd " SAMPLE_RESOURCES " && XDG_CONFIG_HOME=" + dir.File("config") +
                      " " CORVANE_CLI_PATH " --port script --script-out " + dir.File("load.txt") +
                      " --type 1 --sequence 'Load into "
                      "RAM' --yes --hex - < " +
                      image + " 2>&1; echo \"exit $?\"");
    EXPECT_THAT(load, testing::EndsWith("Operation Ended Successfully\nexit 0\n"));
    CliResult read = Cli(
        {"--port", "/dev/null", "--type", kType, "--sequence", "Read back 64 KB", "--hex", "-"});
    EXPECT_EQ(read.status, 2);
    EXPECT_THAT(read.err, HasSubstr("name a file with --hex, not -"));
    EXPECT_FALSE(std::filesystem::exists(std::string(SAMPLE_RESOURCES) + "/-"));
}

// A step the port cannot do refuses the sequence before the port is opened; where the run
// itself ends at once and touches no board (script mode, the version on JTAG), the same
// sentence comes first and the run goes on as before.
TEST_F(CorvaneCli, ASequenceThePortCannotRunIsNamedBeforeAnythingStarts) {
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x100 -random -o " + image + " -intel");
    const std::vector<std::string> jtag = {"--port", "jtag:1", "--jtag-driver",
                                           "remote_bitbang 127.0.0.1:1"};
    const std::vector<std::string> script = {"--port", "script", "--script-out", dir.File("s.txt"),
                                             "--yes"};
    // Status 2 marks a sequence that is refused; 0 and 1 mark runs that go on after the sentence
    // and end in their own way. firstError is compared with the first line of the error text, so
    // more may follow it.
    struct Case {
        std::vector<std::string> port;
        std::string sequence;
        int status;
        std::string firstError;
        std::string out;
    } cases[] = {
        {jtag, "Load into RAM", 2,
         "corvane-cli: \"Load into RAM\" has a load step, which a JTAG cable cannot do; a "
         "serial port or script mode can run it\n",
         ""},
        {{"--port", "svf", "--svf-out", dir.File("f.svf")},
         "Load into RAM",
         2,
         "corvane-cli: \"Load into RAM\" has a load step, which SVF mode cannot do; a serial "
         "port or script mode can run it\n",
         ""},
        {script, "Read version", 0,
         "corvane-cli: \"Read version\" has a version step, which script mode cannot do; only "
         "a serial port can run it\n",
         "Operation Ended Successfully\n"},
        {jtag, "Read version", 1,
         "corvane-cli: \"Read version\" has a version step, which a JTAG cable cannot do; only "
         "a serial port can run it\n",
         "ERROR - Parallel port access.\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--type",   kType,   "--sequence",
                                           c.sequence, "--hex", image};
        arguments.insert(arguments.end(), c.port.begin(), c.port.end());
        CliResult result = Cli(arguments);
        EXPECT_EQ(result.status, c.status) << c.sequence << ": " << result.err;
        // Cuts after the first line break. Without one, npos + 1 wraps to 0 and the cut is empty,
        // which fails the comparison.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.firstError);
        // Compared as a beginning, so an empty text in a row leaves the output open.
        EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << result.out;
    }
}

// Steps behind references: --list and the checks before a run follow them as the run does.
TEST_F(CorvaneCli, StepsBehindReferencesAreJudgedAsTheyRun) {
    // Both sequences reach their step through two actions: Ask goes by the action Ask to Version,
    // and Prog goes by Wrap to P. The sequence Ask and the action Ask are separate entries that
    // share a name.
    WriteWholeFile(dir.File("refs.xml"),
                   "<FlashUpdate><Name>Refs</Name><FlashTypes><FlashType><Name>T</Name>"
                   "<Sequences><Item><Name>Ask</Name><Act name=\"Ask\"/></Item>"
                   "<Item><Name>Prog</Name><Act name=\"Wrap\"/></Item></Sequences>"
                   "<Actions><Item name=\"Version\"><Seq type=\"version\"/></Item>"
                   "<Item name=\"Ask\"><Act name=\"Version\"/></Item>"
                   "<Item name=\"P\"><Seq type=\"program\"/></Item>"
                   "<Item name=\"Wrap\"><Act name=\"P\"/></Item></Actions>"
                   "</FlashType></FlashTypes></FlashUpdate>");
    // Cli has already put the sample configuration in front, so this test relies on the later
    // --config replacing it.
    std::vector<std::string> refs = {"--config", dir.File("refs.xml"), "--type", "T"};
    auto with = [&refs](std::vector<std::string> more) {
        more.insert(more.begin(), refs.begin(), refs.end());
        return more;
    };
    CliResult list = Cli(with({"--list"}));
    EXPECT_THAT(list.out,
                HasSubstr("\n    1  Ask  (not in script mode)  (not in SVF mode)  (not on JTAG)\n"
                          "    2  Prog  (not in script mode)\n"));
    // A version step that stands directly in its sequence lets script mode go on and end with 0,
    // as tested above; behind a reference the same step is refused with 2.
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"--sequence", "Ask", "--port", "script", "--script-out", dir.File("s.txt")},
         "corvane-cli: \"Ask\" has a version step that is not its first item's own, which no "
         "port can run\n"},
        {{"--sequence", "Prog", "--port", "/dev/null"},
         "corvane-cli: \"Prog\" needs a HEX file: name it with --hex\n"},
    };
    for (Case& c : cases) {
        CliResult result = Cli(with(c.arguments));
        EXPECT_EQ(result.status, 2) << c.problem;
        EXPECT_TRUE(result.err.starts_with(c.problem)) << result.err;
        // Empty output shows that no step of the sequence had begun when it was refused.
        EXPECT_EQ(result.out, "");
    }
}

// A type and a sequence are picked by name without regard to case, by a beginning that fits
// one name alone, or by the numbers --list shows.
TEST_F(CorvaneCli, PicksNamesByTheirBeginningOrNumber) {
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x100 -random -o " + image + " -intel");
    // The full names, a beginning in another case, and the numbers. "16-BIT NOR FLASH, 1" is just
    // long enough: the second type goes on with a 2 after the comma. In the list, "Load into RAM"
    // is number 5 of type 1.
    for (const auto& [type, sequence] : std::vector<std::pair<std::string, std::string>>{
             {kType, "Load into RAM"}, {"16-BIT NOR FLASH, 1", "load"}, {"1", "5"}}) {
        CliResult result = Cli({"--type", type, "--sequence", sequence, "--port", "script", "--hex",
                                image, "--script-out", dir.File("load.txt"), "--yes"});
        EXPECT_EQ(result.status, 0) << type << " / " << sequence << ": " << result.err;
        // A load writes to the device and reads nothing back, so a read command would mean that
        // another sequence was picked.
        EXPECT_EQ(ReadWholeFile(dir.File("load.txt")).find("Read_Memory"), std::string::npos);
    }
}

TEST_F(CorvaneCli, NamesThatFitNoneOrSeveralListTheCandidates) {
    // One row for each kind of answer: an unknown type lists the types, a beginning shared by
    // several lists those that fit, a name close to a real one lists the nearest, and a name far
    // from them lists every sequence of the type. With "x" as the sequence, the type is still what
    // gets reported, so it is judged first.
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--type", "NAND", "--sequence", "x"},
         "corvane-cli: unknown memory type \"NAND\"; the types are:\n  " + kType +
             "\n  16-bit NOR flash, 2 MB (8 boot sectors of 8 KB, 31 of 64 KB)\n"},
        {{"--type", "16-bit", "--sequence", "x"},
         "corvane-cli: memory type \"16-bit\" begins several; name more of it:\n  " + kType +
             "\n  16-bit NOR flash, 2 MB (8 boot sectors of 8 KB, 31 of 64 KB)\n"},
        {Sequence("Eraze chip"), "corvane-cli: unknown sequence \"Eraze chip\" of \"" + kType +
                                     "\"; the nearest are:\n  Erase chip, program and verify\n"},
        {Sequence("read"), "corvane-cli: sequence \"read\" of \"" + kType +
                               "\" begins several; name more of it:\n  Read back 64 KB\n  "
                               "Read version\n"},
        {Sequence("Erase everything"),
         "corvane-cli: unknown sequence \"Erase everything\" of \"" + kType +
             "\"; its sequences are:\n  Erase chip, program and verify\n  Erase sector 0 and "
             "program\n  Verify only\n  Read back 64 KB\n  Load into RAM\n  Read version\n"},
    };
    for (Case& c : cases) {
        // Neither a HEX file nor a script file is named. The error text is compared whole below,
        // so the names have to be judged before those files are asked for.
        c.arguments.insert(c.arguments.end(), {"--port", "script"});
        CliResult result = Cli(c.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(CorvaneCli, RefusesBadArguments) {
    // In turn: nothing beyond the configuration, a port without a type, a JTAG port number that is
    // not accepted, two options that contradict each other, and an unknown option. The third row
    // also has a type that does not exist, but gets the usage text, so the port is judged before
    // the names.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {},
             {"--port", "script"},
             {"--port", "jtag:4", "--type", "t", "--sequence", "s"},
             {"--list", "--yes", "--no"},
             {"--bogus"}}) {
        CliResult result = Cli(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_THAT(result.err, HasSubstr("Usage: corvane-cli"));
        // The reason must not scroll away behind the whole help text.
        EXPECT_THAT(result.err, StartsWith("corvane-cli: "));
        EXPECT_THAT(result.err, EndsWith("Try 'corvane-cli --help' for more information.\n"));
    }
}

TEST_F(CorvaneCli, AConfigurationThatCannotBeReadIsReportedWithItsReason) {
    // FlashTypes is still open when FlashUpdate is closed on the fourth line, which is the line
    // the message has to name.
    WriteWholeFile(dir.File("broken.xml"), "<FlashUpdate>\n  <Name>x</Name>\n  <FlashTypes>\n"
                                           "</FlashUpdate>\n");
    struct Case {
        std::string path;
        std::string detail;
    } cases[] = {
        {dir.File("none.xml"),
         "cannot read " + dir.File("none.xml") + ": No such file or directory"},
        {dir.File("broken.xml"),
         dir.File("broken.xml") + " line 4: not valid XML: Start-end tags mismatch"},
    };
    for (const Case& c : cases) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        int status =
            RunCorvaneCommandLine({"corvane-cli", "--config", c.path, "--list"}, out, err, stdin);
        // The arguments are fine and the file is at fault, so the status is 1 and not 2.
        EXPECT_EQ(status, 1);
        EXPECT_EQ(TakeStreamText(err),
                  "Error: Cannot Find XML file\ncorvane-cli: " + c.detail + "\n");
        TakeStreamText(out);
    }
}

TEST_F(CorvaneCli, FilesThatCannotBeUsedAreNamedWithTheirReason) {
    std::string missing = dir.File("missing.hex");
    std::vector<std::string> arguments = Sequence("Load into RAM");
    arguments.insert(arguments.end(),
                     {"--port", "script", "--hex", missing, "--script-out", dir.File("s.txt")});
    CliResult result = Cli(arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(result.err,
                HasSubstr("corvane-cli: cannot read " + missing + ": No such file or directory\n"));

    // The file now exists under the name that was missing, so the same arguments get past it and
    // the log becomes the next thing to fail. The record holds four bytes at address 0; 04 + 01 +
    // 02 + 03 + 04 is 0x0E, and the checksum F2 brings the sum to 0x100.
    WriteWholeFile(missing, ":0400000001020304F2\n:00000001FF\n");
    arguments.insert(arguments.end(), {"--hci-log", dir.File("no/such/folder/log")});
    result = Cli(arguments);
    EXPECT_EQ(result.status, 1);
    // Compared whole, so the complaint about the HEX file must be gone.
    EXPECT_EQ(result.err, "Error: Failed writing file\ncorvane-cli: cannot write " +
                              dir.File("no/such/folder/log") + ": No such file or directory\n");
}

// An output file named by a symbolic link: the file the link names is written (made new when
// it does not exist yet), a loop or a link into a missing folder is refused with the name the
// user gave, and the link always stays a link.
TEST_F(CorvaneCli, OutputFilesThatAreSymbolicLinksKeepTheirLinks) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link -> what it names
        std::string written;                                    // empty when refused
        std::string error = "";
    };
    // The only folder made for the links; "no/such/folder" stays missing on purpose.
    fs::create_directory(dir.File("elsewhere"));
    for (const Case& c :
         {Case{
              "to a file not there yet", {{"out", "elsewhere/script.txt"}}, "elsewhere/script.txt"},
          Case{"through a chain of links",
               {{"out", "hop"}, {"hop", dir.File("elsewhere/chained.txt")}},
               "elsewhere/chained.txt"},
          Case{"in a loop",
               {{"out", "back"}, {"back", "out"}},
               "",
               ": Too many levels of symbolic links\n"},
          Case{"into a missing folder",
               {{"out", "no/such/folder/script.txt"}},
               "",
               ": No such file or directory\n"}}) {
        SCOPED_TRACE(c.name);
        for (const auto& [link, named] : c.links) {
            // Removes the link and not the file it names. Each case makes "out" again, and
            // create_symlink throws when the name is taken; removing a name that is not there does
            // no harm.
            fs::remove(dir.File(link));
            // A link may name something that does not exist yet, so the order within a chain does
            // not matter. A relative name is resolved from the link's own folder, here the
            // temporary one.
            fs::create_symlink(named, dir.File(link));
        }
        WriteWholeFile(dir.File("x.hex"), ":0400000001020304F2\n:00000001FF\n");
        std::vector<std::string> arguments = Sequence("Load into RAM");
        arguments.insert(arguments.end(), {"--port", "script", "--hex", dir.File("x.hex"),
                                           "--script-out", dir.File("out")});
        CliResult result = Cli(arguments);
        // Would catch a save that puts a finished file in place of the link instead of writing
        // through to the file it names.
        for (const auto& [link, named] : c.links)
            EXPECT_TRUE(fs::is_symlink(dir.File(link))) << link;
        if (c.written.empty()) {
            EXPECT_EQ(result.status, 1);
            // The message has to give the name after --script-out, not the place where following
            // the links ended.
            EXPECT_THAT(result.err,
                        HasSubstr("corvane-cli: cannot write " + dir.File("out") + c.error));
        } else {
            EXPECT_EQ(result.status, 0) << result.err;
            // The two cases that succeed name different files, so what the first one wrote cannot
            // pass for the second.
            EXPECT_THAT(ReadWholeFile(dir.File(c.written)),
                        HasSubstr("Send_HCI_VS_Write_Memory_Block"));
        }
    }
}

TEST_F(CorvaneCli, AFailedOperationExitsWithOne) {
    std::vector<std::string> arguments = Sequence("Erase chip, program and verify");
    // Names a socket that nobody has created, so the adapter cannot be reached and the run fails
    // while it is being set up.
    arguments.insert(arguments.end(), {"--jtag-driver", "remote_bitbang " + dir.File("none")});
    arguments.insert(arguments.end(), {"--port", "jtag:1", "--hex", dir.File("x.hex")});
    WriteWholeFile(dir.File("x.hex"), ":0400000001020304F2\n:00000001FF\n");
    CliResult result = Cli(arguments);
    EXPECT_EQ(result.status, 1);
    // Compared whole: after the failed initialization no erase or program progress may appear.
    EXPECT_EQ(result.out, "ERROR - Parallel port access.\nERROR : Initialization failed!!!\n"
                          "Operation failed\n");
}

// For a read-back the --hex file is the output, so one that exists already raises the question
// whether to overwrite it.
TEST_F(CorvaneCli, QuestionsAreAnsweredByTheOptions) {
    std::string existing = dir.File("old.hex");
    WriteWholeFile(existing, "keep me");
    std::vector<std::string> arguments = Sequence("Read back 64 KB");
    arguments.insert(arguments.end(),
                     {"--port", "script", "--hex", existing, "--script-out", dir.File("s.txt")});
    // No answer given and no terminal: No.
    CliResult declined = Cli(arguments);
    EXPECT_EQ(declined.status, 1);
    EXPECT_THAT(declined.err,
                HasSubstr("Question: The File alread exist. \nOverwrite the File?\n"));
    EXPECT_THAT(declined.out, HasSubstr("Operation Canceled\nOperation failed\n"));
    EXPECT_EQ(ReadWholeFile(existing), "keep me");

    arguments.push_back("--yes");
    CliResult accepted = Cli(arguments);
    // Script mode cannot read from a device, so this run fails as well, but only after the
    // question was passed and the file opened.
    EXPECT_THAT(accepted.out, HasSubstr("HEX file opened\nReading from device\nReading 0%\n"
                                        "Send_HCI_VS_Read_Memory_Block not supported\n"
                                        "Operation failed\n"));
    // Saying yes does not cost the old content when the read then fails.
    EXPECT_EQ(ReadWholeFile(existing), "keep me");
}

// Missing files are found before anything runs.
TEST_F(CorvaneCli, WhatTheSequenceNeedsIsAskedForUpFront) {
    // x.hex in the second row is never created, yet the complaint is about --script-out: missing
    // options are reported before the files are opened.
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"--sequence", "Erase chip, program and verify", "--port", "/dev/null"},
         "corvane-cli: \"Erase chip, program and verify\" needs a HEX file: name it with --hex\n"},
        {{"--sequence", "Load into RAM", "--port", "script", "--hex", dir.File("x.hex")},
         "corvane-cli: script mode saves its commands to a file: name it with --script-out\n"},
    };
    for (Case& c : cases) {
        c.arguments.insert(c.arguments.begin(), {"--type", kType});
        CliResult result = Cli(c.arguments);
        EXPECT_EQ(result.status, 2) << c.problem;
        EXPECT_TRUE(result.err.starts_with(c.problem)) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Both sequences have steps that script mode cannot do, so there is no script worth saving. The
// file that already bears the script's name has to keep its content, which shows that it is not
// emptied at the start of a run.
TEST_F(CorvaneCli, AScriptThatIsNotSavedIsReported) {
    std::string target = dir.File("s.txt");
    WriteWholeFile(target, "old");
    WriteWholeFile(dir.File("x.hex"), ":0400000001020304F2\n:00000001FF\n");
    for (const char* sequence : {"Erase sector 0 and program", "Read version"}) {
        std::vector<std::string> arguments = Sequence(sequence);
        arguments.insert(arguments.end(),
                         {"--port", "script", "--hex", dir.File("x.hex"), "--script-out", target});
        CliResult result = Cli(arguments);
        // The exit status is left out here because the two need not agree: "Read version" in
        // script mode ends with 0.
        EXPECT_THAT(result.err, HasSubstr("corvane-cli: no script was saved; " + target +
                                          " is left as it was\n"));
        EXPECT_EQ(ReadWholeFile(target), "old");
    }
}

} // namespace
