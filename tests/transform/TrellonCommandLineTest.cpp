/*
 * Runs the command line inside the test process and checks its exit status, standard output and
 * standard error. RunCli supplies the program name and two temporary streams and returns all three
 * results; the fixture writes the sample script before each test, and some tests overwrite it.
 * Status 0 means the text was written, even with a warning, 1 a failed transform or write, and 2
 * bad arguments. The two tests that need a file size limit or a memory measurement go through the
 * child process helpers.
 */
#include "transform/TrellonCommandLine.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TempDir.h"
#include "tests/transform/BtsFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string ToHex(std::size_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

CliResult RunCli(std::vector<std::string> arguments) {
    // The function expects the program name first, as in argv, so the tests list only what follows
    // it.
    arguments.insert(arguments.begin(), "trellon-cli");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    int status = RunTrellonCommandLine(arguments, out, err);
    // The streams are read only after the run, when all the text has been written to them.
    return {status, TakeStreamText(out), TakeStreamText(err)};
}

class TrellonCli : public testing::Test {
  protected:
    void SetUp() override { InitScript().WriteTo(script); }
    TempDir dir;
    // The initializer uses dir, so dir must be declared before it.
    std::string script = dir.File("init.bts");
};

TEST_F(TrellonCli, WritesThePreviewTextToStandardOutput) {
    CliResult result = RunCli({"--form", "double", "--no-packets-count", script});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "\t// Reset\r\n"
                          "\t{\r\n\t\t0x01, 0x03, 0x0c, 0x00,\r\n\t},\r\n"
                          "\t{\r\n\t\t0x01, 0x01, 0x10, 0x00,\r\n\t},\r\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(TrellonCli, SavesNorvikWithLineFeedsAndOtherFormsWithCrLf) {
    std::string norvik = dir.File("init.script");
    // This gives the form as one word with an equals sign; other tests pass it as two, and both
    // spellings must work.
    ASSERT_EQ(RunCli({"--form=norvik", "-o", norvik, script}).status, 0);
    std::string text = ReadWholeFile(norvik);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.rfind("procedure init;\nbegin\n", 0), 0u);
    // The expected ending is six characters long, counting both line feeds.
    EXPECT_EQ(text.substr(text.size() - 6), "\nend;\n");

    std::string c = dir.File("init.c");
    ASSERT_EQ(RunCli({"-o", c, script}).status, 0);
    // Without --form the single array is written, and the file must match standard output byte for
    // byte.
    EXPECT_EQ(ReadWholeFile(c), RunCli({script}).out);
    EXPECT_NE(ReadWholeFile(c).find("};\r\n"), std::string::npos);
}

TEST_F(TrellonCli, DataFormTurnsBothOptionsOff) {
    EXPECT_EQ(RunCli({"--form", "data", script}).out,
              "0x01, 0x00, 0x03, 0x0c, 0x00, 0x01, 0x00, 0x01, 0x10, 0x00");
    EXPECT_EQ(RunCli({"--no-remarks", script}).out.find("Reset"), std::string::npos);
}

TEST_F(TrellonCli, ReportsAFailedTransform) {
    // The text is longer than 32 bytes, so it passes the length check and is refused for its first
    // four letters.
    WriteWholeFile(dir.File("bad.bts"), "not a script at all, but long enough for a header");
    struct Case {
        std::string path;
        std::string detail;
    } cases[] = {
        {dir.File("bad.bts"),
         dir.File("bad.bts") + ": not a Bluetooth script (it does not start with \"BTSB\")"},
        {dir.File("missing.bts"),
         "cannot read " + dir.File("missing.bts") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        CliResult result = RunCli({c.path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Transform Failed\ntrellon-cli: " + c.detail + "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(TrellonCli, AScriptCutShortGivesWhatCameBeforeAndAWarning) {
    BtsFixture cut = InitScript();
    // The head promises 10 bytes and only 3 follow. The two packets before it are still written
    // and the status stays 0; only standard error tells of the cut, at offset 60 (0x3c).
    cut.Head(1, 10).Raw({1, 2, 3});
    cut.WriteTo(script);
    CliResult result = RunCli({"--form", "data", script});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "0x01, 0x00, 0x03, 0x0c, 0x00, 0x01, 0x00, 0x01, 0x10, 0x00");
    EXPECT_EQ(result.err, "trellon-cli: warning: reading stopped at offset " +
                              std::to_string(InitScript().Bytes().size()) + " (0x" +
                              ToHex(InitScript().Bytes().size()) +
                              "): the script ends inside a record; 2 packets converted\n");
}

// C has no empty array: a script that yields no packet fails in the single form instead of
// writing one that compilers reject; the other forms have a valid empty text.
TEST_F(TrellonCli, AScriptWithoutPacketsFailsTheSingleForm) {
    BtsFixture emptyFirst;
    // The empty record comes first, at offset 32 right after the header, so the good packet behind
    // it is never reached.
    emptyFirst.Record(1, {}).Packet({1, 2, 3});
    struct Case {
        BtsFixture script;
        std::string reason;
    } cases[] = {
        {emptyFirst, "reading stopped at offset 32 (0x20): a record of length 0; 0 packets "
                     "converted"},
        {BtsFixture().Remark("only a remark"), "no packets"},
        {BtsFixture(), "no packets"},
    };
    for (const Case& c : cases) {
        c.script.WriteTo(script);
        CliResult single = RunCli({script});
        EXPECT_EQ(single.status, 1);
        EXPECT_EQ(single.out, "");
        EXPECT_EQ(single.err, "Transform Failed\ntrellon-cli: " + script + ": " + c.reason +
                                  "; a C array of no packets cannot be written\n");
        // The same script succeeds here, because the double-array form has a valid text without
        // packets.
        EXPECT_EQ(RunCli({"--form", "double", script}).status, 0);
    }
}

TEST_F(TrellonCli, ReportsAFailedWrite) {
    struct Case {
        std::string target;
        std::string detail;
    } cases[] = {
        {"/dev/full", "cannot write /dev/full: No space left on device"},
        {dir.File("no/such/folder.c"),
         "cannot write " + dir.File("no/such/folder.c") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        CliResult result = RunCli({"-o", c.target, script});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Failed writing file\ntrellon-cli: " + c.detail + "\n");
    }
}

TEST_F(TrellonCli, KeepsTheOldFileWhenTheDiskFillsUp) {
    BtsFixture big;
    // Each byte becomes five characters, such as "0x55,", so 4000 bytes give over 20000 and exceed
    // the limit of 4096 below.
    big.Packet(std::vector<std::uint8_t>(4000, 0x55));
    big.WriteTo(script);
    std::string target = dir.File("out.c");
    WriteWholeFile(target, "old content");
    int status = RunWithFileSizeLimit(4096, [&] { return RunCli({"-o", target, script}).status; });
    EXPECT_EQ(status, 1);
    // The old content must survive, so a failed save may not have emptied or partly overwritten
    // the target.
    EXPECT_EQ(ReadWholeFile(target), "old content");
}

// The text of a script is about seven times its size: it goes out as it is made, to standard
// output and to a file alike, so that memory stays far below it.
TEST_F(TrellonCli, ALargeScriptIsConvertedInBoundedMemory) {
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer keeps freed memory aside for a while, so the peak says nothing there.
    GTEST_SKIP() << "memory is measured without the sanitizer";
#endif
    {
        // The block ends the fixture's life before the measured run, so that its 16 MB do not add
        // to the peak.
        BtsFixture big;
        std::vector<std::uint8_t> packet(4000);
        for (std::size_t i = 0; i < packet.size(); ++i)
            packet[i] = static_cast<std::uint8_t>(i * 7);
        for (int n = 0; n < 4000; ++n) // 16 MB
            big.Packet(packet);
        big.WriteTo(script);
    }
    std::string target = dir.File("big.c");
    // The first run writes to standard output, the second to a file, and both must stay under the
    // same limit.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{script}, {"-o", target, script}}) {
        SCOPED_TRACE(arguments.front());
        long peakKiB = 0;
        int status = RunMeasuringPeakMemory(
            [&] {
                std::vector<std::string> all{"trellon-cli"};
                all.insert(all.end(), arguments.begin(), arguments.end());
                // The text is discarded here, since only the status and the memory use matter.
                std::FILE* out = std::fopen("/dev/null", "w");
                return RunTrellonCommandLine(all, out, stderr);
            },
            peakKiB);
        EXPECT_EQ(status, 0);
        // Sixteen bytes of a packet become 80 characters, a line break and 31 spaces, 113 in all.
        // The 16 MB script thus gives about 113 MB of text, which could not be held in memory
        // within 64 MiB.
        EXPECT_LT(peakKiB, 64 * 1024);
    }
    std::string saved = ReadWholeFile(target);
    EXPECT_EQ(saved.rfind("#define PACKETS_COUNT\t4000\r\n", 0), 0u);
    // The last 18 characters close the pointer list, which shows that the file was written to its
    // end.
    EXPECT_EQ(saved.substr(saved.size() - 18), "g_abPacket4000};\r\n");
}

TEST_F(TrellonCli, RefusesBadArgumentsWithUsage) {
    // In order: no script, an unknown form, an unknown option, two scripts, and -o without a file
    // name.
    std::vector<std::vector<std::string>> bad = {
        {}, {"--form", "triple", script}, {"--bogus", script}, {script, script}, {"-o"}};
    for (const auto& arguments : bad) {
        CliResult result = RunCli(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find("Usage:"), std::string::npos);
        EXPECT_TRUE(result.err.ends_with("Try 'trellon-cli --help' for more information.\n"))
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(TrellonCli, HelpExplainsTheFormsOnStandardOutput) {
    // Help that was asked for goes to standard output with status 0, while the usage shown for bad
    // arguments goes to standard error with status 2.
    CliResult result = RunCli({"--help"});
    EXPECT_EQ(result.status, 0);
    for (const char* word : {"single", "double", "norvik", "data", "--no-packets-count",
                             "--no-remarks", "-o", "Exit status", "Usage: trellon-cli"})
        EXPECT_NE(result.out.find(word), std::string::npos) << word;
}

} // namespace
