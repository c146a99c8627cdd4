/*
 * Feeds scripts with known bytes through the transform and checks the output, the failure text and
 * the warning. Pass runs a script both from a file and from memory and compares the two, so a test
 * that uses it covers both ways in. The tests about paths, the header value and a changing file
 * work on files directly. A bad header fails the pass and leaves the output untouched, while a bad
 * record ends the reading early, with success and a warning.
 */
#include "transform/BtsScriptReader.h"
#include "tests/common/TempDir.h"
#include "tests/transform/BtsFixture.h"
#include "transform/TransformScript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct PassResult {
    bool ok;
    std::string output;
    TransformReport report;
};

// A pass over the script as a file; the same bytes read from memory (as the fuzz target reads
// them) must come out the same in every case.
PassResult Pass(const std::string& bytes, OutputForm form = OutputForm::DataOnly) {
    TempDir dir;
    std::string path = dir.File("s.bts");
    WriteWholeFile(path, bytes);
    TransformOptions options{form, false, false, path};
    // Both runs start from "previous", so that a failing pass shows whether it touched the output.
    PassResult file{false, "previous", {}};
    file.ok = TransformScript(options, file.output, &file.report);
    PassResult memory{false, "previous", {}};
    memory.ok = TransformScriptBytes(bytes, options, memory.output, &memory.report);
    EXPECT_EQ(memory.ok, file.ok);
    EXPECT_EQ(memory.output, file.output);
    EXPECT_EQ(memory.report.failure, file.report.failure);
    EXPECT_EQ(memory.report.warning, file.report.warning);
    return file;
}

// In the data form the first byte of a packet comes out as two: 01 03 0c 00 gives 0x01, 0x00,
// 0x03, 0x0c, 0x00.
const std::string kTwoPackets = "0x01, 0x00, 0x03, 0x0c, 0x00, 0x01, 0x00, 0x01, 0x10, 0x00";

// The 31-byte case is one byte short of a header. The XTSB case has all 32 bytes, so only its
// first four can be the reason.
TEST(BtsScriptReader, RefusesWhatIsNotAScriptAndKeepsThePreviousOutput) {
    std::string header = BtsFixture().Bytes();
    struct Case {
        std::string bytes;
        const char* failure;
    } cases[] = {
        {std::string(), "shorter than a script's 32-byte header"},
        {header.substr(0, 31), "shorter than a script's 32-byte header"},
        {"XTSB" + header.substr(4), "not a Bluetooth script"},
        {std::string("BTSB"), "shorter than a script's 32-byte header"},
    };
    for (const Case& c : cases) {
        PassResult result = Pass(c.bytes);
        EXPECT_FALSE(result.ok) << c.bytes.size();
        EXPECT_EQ(result.output, "previous");
        EXPECT_NE(result.report.failure.find(c.failure), std::string::npos)
            << result.report.failure;
    }
}

TEST(BtsScriptReader, RefusesAnEmptyPathAMissingFileAndAFolder) {
    TempDir dir;
    // One string serves all the cases, so the check after the loop shows that none of them wrote
    // to it.
    std::string out = "previous";
    struct Case {
        std::string path;
        std::string failure;
    } cases[] = {
        {std::string(), "no script chosen"},
        {dir.File("missing.bts"),
         "cannot read " + dir.File("missing.bts") + ": No such file or directory"},
        {dir.Path().string(), "cannot read " + dir.Path().string() + ": Is a directory"},
    };
    for (const Case& c : cases) {
        TransformOptions options{OutputForm::SingleArray, true, true, c.path};
        TransformReport report;
        EXPECT_FALSE(TransformScript(options, out, &report)) << c.path;
        EXPECT_EQ(report.failure, c.failure);
    }
    EXPECT_EQ(out, "previous");
}

TEST(BtsScriptReader, AHeaderAloneIsAnEmptyScript) {
    PassResult result = Pass(BtsFixture().Bytes());
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.report.warning, "");
}

TEST(BtsScriptReader, ReturnsTheHeaderValue) {
    TempDir dir;
    std::string bytes = BtsFixture().Bytes();
    // The value sits in bytes 4 to 7, low byte first, so 78 56 34 12 reads as 0x12345678.
    bytes.replace(4, 4, std::string("\x78\x56\x34\x12", 4));
    WriteWholeFile(dir.File("s.bts"), bytes);
    BtsScriptReader reader;
    std::uint32_t value = 0;
    ASSERT_TRUE(reader.Open(dir.File("s.bts"), &value));
    EXPECT_EQ(value, 0x12345678u);
}

// Each of these ends the reading after the two good packets, and the pass still succeeds,
// with a warning that says where and why.
TEST(BtsScriptReader, StopsAtABadRecordKeepingWhatCameBefore) {
    BtsFixture tooLong = InitScript();
    // All 4097 bytes are present, so the length limit stops the reading and not the end of the
    // script. The packet behind it must stay unread, which keeps the count at 2.
    tooLong.Head(1, 4097).Raw(std::vector<std::uint8_t>(4097, 1)).Packet({1, 2, 3});
    BtsFixture empty = InitScript();
    empty.Record(1, {}).Packet({1, 2, 3});
    BtsFixture truncated = InitScript();
    truncated.Head(1, 10).Raw({1, 2, 3});
    BtsFixture shortHead = InitScript();
    // Three bytes, one short of a record head.
    shortHead.Raw({1, 0, 4});
    // The good part is 32 bytes of header, 12 of remark record and twice 8 of packet record, so
    // the warning must say offset 60 (0x3c), where the bad record starts.
    std::size_t offset = InitScript().Bytes().size();
    std::string where = "reading stopped at offset " + std::to_string(offset) + " (0x" +
                        (std::ostringstream() << std::hex << offset).str() + "): ";

    struct Case {
        const BtsFixture* script;
        const char* reason;
    } cases[] = {
        {&tooLong, "a record longer than 4096 bytes"},
        {&empty, "a record of length 0"},
        {&truncated, "the script ends inside a record"},
        {&shortHead, "the script ends inside a record"},
    };
    for (const Case& c : cases) {
        PassResult result = Pass(c.script->Bytes());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.output, kTwoPackets);
        EXPECT_EQ(result.report.warning, where + c.reason + "; 2 packets converted");
    }
}

TEST(BtsScriptReader, TakesARecordOfExactlyTheCapacity) {
    BtsFixture script;
    // The largest payload accepted; the test above has one byte more and is refused.
    script.Packet(std::vector<std::uint8_t>(4096, 0xab));
    PassResult result = Pass(script.Bytes(), OutputForm::SingleArray);
    EXPECT_TRUE(result.ok);
    EXPECT_NE(result.output.find("0xab};\r\n"), std::string::npos);
}

TEST(BtsScriptReader, SkipsOtherRecordTypesWithoutCountingThem) {
    BtsFixture script;
    // Types 1 and 6, the packet and the remark, are left out. The number 01 in the expected text
    // shows that skipped records use up no packet number.
    for (std::uint16_t type : {0, 2, 3, 4, 5, 7, 0xffff})
        script.Record(type, {0x01, 0x99});
    script.Packet({0x01, 0x03, 0x0c, 0x00});
    PassResult result = Pass(script.Bytes(), OutputForm::SingleArray);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.output, "unsigned char g_abPacket01[] = {0x01,0x03,0x0c,0x00};\r\n"
                             "\r\nunsigned char*  g_abPacket[] = {g_abPacket01};\r\n");
}

TEST(BtsScriptReader, RereadsTheFileOnEveryPass) {
    TempDir dir;
    std::string path = dir.File("s.bts");
    TransformOptions options{OutputForm::DataOnly, false, false, path};
    std::string out;
    InitScript().WriteTo(path);
    ASSERT_TRUE(TransformScript(options, out));
    EXPECT_EQ(out, kTwoPackets);
    // The second pass reuses both the path and the output string, so it also shows that a
    // successful pass replaces earlier text instead of adding to it.
    BtsFixture changed;
    changed.Packet({0x01, 0xaa});
    changed.WriteTo(path);
    ASSERT_TRUE(TransformScript(options, out));
    EXPECT_EQ(out, "0x01, 0x00, 0xaa");
}

} // namespace
