/*
 * Checks the generated text byte for byte in each of the four output forms. Transform writes a
 * fixture to a temporary file, converts it and returns the text, and nearly the whole file builds
 * on it; the remark tests call the generator directly. The worked example and the empty script run
 * once per form as parameterized tests, and the remaining tests cover line wrapping, numbering,
 * remarks and packets that a form leaves out. Expected texts use \r\n in all forms, because the
 * Norvik form gets its bare line feeds only when it is saved.
 */
#include "transform/OutputGenerator.h"
#include "tests/common/TempDir.h"
#include "tests/transform/BtsFixture.h"
#include "transform/ScriptStem.h"
#include "transform/TransformScript.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {

std::string Transform(const BtsFixture& script, OutputForm form, bool count = true,
                      bool remarks = true) {
    TempDir dir;
    // The Norvik form writes the script's stem into its text, so the file must be called init.bts
    // to match kNorvikHead.
    std::string path = dir.File("init.bts");
    script.WriteTo(path);
    TransformOptions options{form, count, remarks, path};
    // The leftover text must be gone from the result, which shows that a pass replaces the output.
    std::string out = "stale";
    EXPECT_TRUE(TransformScript(options, out));
    return out;
}

// Builds the expected block for one command. The opcode is the second and third byte, low byte
// first: 01 03 0c 00 has opcode 0x0c03.
std::string NorvikPacket(const std::string& opcode, const std::vector<std::string>& bytes) {
    std::string text = "{********************}\r\n{Packet Opcode " + opcode +
                       "}\r\n{********************}\r\nRESET_HCI_ARRAY;\r\n";
    // The last byte gets no line break here, because the text added after the loop begins with
    // one.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text += "ADD_HCI_BYTE( " + bytes[i] + " );" + (i + 1 < bytes.size() ? "\r\n" : "");
    return text + "\r\nWRITE_ANY_HCI( HCI_DATA_LENGTH, HCI_DATA_ARRAY );\r\nWAIT(5mS);\r\n\r\n";
}

const std::string kNorvikHead = "procedure init;\r\nbegin\r\nwriteln(TALVIXWINDOW, \r\n"
                                "'Runing Init Script -> init');\r\n\r\n";

struct FormCase {
    OutputForm form;
    std::string expected;
};

// The names are picked by the numeric value of the form, so their order must follow the enum.
// GoogleTest accepts only letters, digits and underscores in them.
std::string FormName(const testing::TestParamInfo<FormCase>& info) {
    const char* names[] = {"SingleArray", "DoubleArray", "NorvikScript", "DataOnly"};
    return names[static_cast<int>(info.param.form)];
}

// GoogleTest finds this overload by the argument's type and prints the form's number in place of
// the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << static_cast<int>(c.form);
}

class WorkedExample : public testing::TestWithParam<FormCase> {};

TEST_P(WorkedExample, MatchesByteForByte) {
    EXPECT_EQ(Transform(InitScript(), GetParam().form), GetParam().expected);
}

// In the Norvik form the remark is filled up to 75 characters: " Reset" has 6, so 69 spaces follow
// before the closing " }".
INSTANTIATE_TEST_SUITE_P(
    AllForms, WorkedExample,
    testing::Values(FormCase{OutputForm::SingleArray,
                             "#define PACKETS_COUNT\t2\r\n\r\n"
                             "// Reset\r\n"
                             "unsigned char g_abPacket01[] = {0x01,0x03,0x0c,0x00};\r\n"
                             "unsigned char g_abPacket02[] = {0x01,0x01,0x10,0x00};\r\n"
                             "\r\nunsigned char*  g_abPacket[] = {g_abPacket01,g_abPacket02};\r\n"},
                    FormCase{OutputForm::DoubleArray,
                             "#define PACKETS_COUNT\t2\r\n\r\n"
                             "\t// Reset\r\n"
                             "\t{\r\n\t\t0x01, 0x03, 0x0c, 0x00,\r\n\t},\r\n"
                             "\t{\r\n\t\t0x01, 0x01, 0x10, 0x00,\r\n\t},\r\n"},
                    FormCase{OutputForm::NorvikScript,
                             kNorvikHead + "{  Reset" + std::string(69, ' ') + " }\r\n" +
                                 NorvikPacket("0x0c03", {"0x01", "0x03", "0x0c", "0x00"}) +
                                 NorvikPacket("0x1001", {"0x01", "0x01", "0x10", "0x00"}) +
                                 "end;\r\n"},
                    FormCase{OutputForm::DataOnly,
                             "0x01, 0x00, 0x03, 0x0c, 0x00, 0x01, 0x00, 0x01, 0x10, 0x00"}),
    FormName);

// The single-array form has no empty text that C takes: it fails (see the command line's tests).
class EmptyScript : public testing::TestWithParam<FormCase> {};

TEST_P(EmptyScript, WritesOnlyTheFrame) {
    EXPECT_EQ(Transform(BtsFixture(), GetParam().form), GetParam().expected);
}

// The double array and the Norvik script still write their frame without packets, and data only
// gives an empty string.
INSTANTIATE_TEST_SUITE_P(
    AllForms, EmptyScript,
    testing::Values(FormCase{OutputForm::DoubleArray, "#define PACKETS_COUNT\t0\r\n\r\n"},
                    FormCase{OutputForm::NorvikScript, kNorvikHead + "end;\r\n"},
                    FormCase{OutputForm::DataOnly, ""}),
    FormName);

// Gives the bytes 1, 2, 3 and so on, so a lost or repeated byte at a line break shows up in the
// text.
std::vector<std::uint8_t> Counting(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

TEST(OutputGenerator, WrapsArraysAfterSixteenBytes) {
    BtsFixture script;
    // Seventeen bytes need one wrap, while sixteen fill a line exactly and must close on it, with
    // no empty line after it.
    script.Packet(Counting(17)).Packet(Counting(16));
    std::string single = Transform(script, OutputForm::SingleArray, false);
    // "unsigned char g_abPacket01[] = " is 31 characters long, so the 31 spaces put the next row
    // under the opening brace.
    EXPECT_NE(single.find("{0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a,0x0b,0x0c,0x0d,"
                          "0x0e,0x0f,0x10,\r\n" +
                          std::string(31, ' ') + "0x11};\r\n"),
              std::string::npos);
    EXPECT_NE(single.find("g_abPacket02[] = {0x01,0x02,0x03,0x04,0x05,0x06,0x07,0x08,0x09,0x0a,"
                          "0x0b,0x0c,0x0d,0x0e,0x0f,0x10};\r\n"),
              std::string::npos);

    std::string twoD = Transform(script, OutputForm::DoubleArray, false);
    EXPECT_NE(twoD.find("0x0f, 0x10,\r\n\t\t0x11,\r\n\t},\r\n"), std::string::npos);
    EXPECT_NE(twoD.find("0x0f, 0x10,\r\n\t},\r\n"), std::string::npos);
}

TEST(OutputGenerator, NumbersPacketsWithAtLeastTwoDigitsAndWrapsThePointerList) {
    BtsFixture script;
    // A hundred packets reach three digits, so the same run shows both the padded 09 and the wider
    // 100.
    for (int i = 0; i < 100; ++i)
        script.Packet({0x01});
    std::string out = Transform(script, OutputForm::SingleArray);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(out.rfind("#define PACKETS_COUNT\t100\r\n\r\n", 0), 0u);
    EXPECT_NE(out.find("g_abPacket09[] = {0x01};"), std::string::npos);
    EXPECT_NE(out.find("g_abPacket100[] = {0x01};"), std::string::npos);
    // Fifteen names per line in the pointer list.
    EXPECT_NE(out.find("g_abPacket14,g_abPacket15,\r\n" + std::string(31, ' ') + "g_abPacket16,"),
              std::string::npos);
    EXPECT_NE(out.find("g_abPacket99,g_abPacket100};\r\n"), std::string::npos);
}

TEST(OutputGenerator, CountsEveryPacketRecordButOnlyCommandsBecomeNorvikSteps) {
    BtsFixture script;
    // Only the fourth packet is a Norvik step: the first does not begin with 0x01, and the next
    // two are too short to hold a two-byte opcode. The single-array form keeps all four, so its
    // count is 4 and the last array is number 04.
    script.Packet({0x04, 0x0e, 0x04})
        .Packet({0x01, 0x03})
        .Packet({0x01})
        .Packet({0x01, 0x03, 0x0c, 0x00});
    std::string norvik = Transform(script, OutputForm::NorvikScript);
    EXPECT_EQ(norvik,
              kNorvikHead + NorvikPacket("0x0c03", {"0x01", "0x03", "0x0c", "0x00"}) + "end;\r\n");
    std::string single = Transform(script, OutputForm::SingleArray);
    EXPECT_EQ(single.rfind("#define PACKETS_COUNT\t4\r\n", 0), 0u);
    EXPECT_NE(single.find("g_abPacket01[] = {0x04,0x0e,0x04};"), std::string::npos);
    EXPECT_NE(single.find("g_abPacket04[] = {0x01,0x03,0x0c,0x00};"), std::string::npos);
}

TEST(OutputGenerator, DataOnlyReplacesTheIndicatorAndTrimsOnlyTheLastSeparator) {
    BtsFixture script;
    // The first byte comes out as 0x01, 0x00 whatever its value, as the 0x04 of the second packet
    // shows.
    script.Packet({0x01}).Packet({0x04, 0x0e});
    EXPECT_EQ(Transform(script, OutputForm::DataOnly), "0x01, 0x00, , 0x01, 0x00, 0x0e");
}

TEST(OutputGenerator, LeavesOutPacketsCountWhenAskedAndNorvikIgnoresIt) {
    std::string single = Transform(InitScript(), OutputForm::SingleArray, false);
    EXPECT_EQ(single.rfind("// Reset\r\n", 0), 0u);
    EXPECT_EQ(Transform(InitScript(), OutputForm::NorvikScript, true),
              Transform(InitScript(), OutputForm::NorvikScript, false));
}

struct RemarkCase {
    std::string text;
    std::string singleArray; // what the remark adds in the single-array form
};

void PrintTo(const RemarkCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class Remarks : public testing::TestWithParam<RemarkCase> {};

// The remark goes straight to AddRemark, so no script file is needed. White space before the # is
// dropped and the text after it is kept unchanged, trailing spaces included. If the first other
// character is not a #, nothing is written, so "  x#y" gives an empty string.
TEST_P(Remarks, NeedAHashAfterWhiteSpace) {
    TransformOptions options{OutputForm::SingleArray, false, true, "x.bts"};
    OutputGenerator generator(options);
    std::string out;
    generator.AddRemark(out, GetParam().text);
    EXPECT_EQ(out, GetParam().singleArray);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Remarks,
    testing::Values(RemarkCase{"   #x", "//x\r\n"},
                    RemarkCase{"\t\r\n\v\f# keep  spaces ", "// keep  spaces \r\n"},
                    RemarkCase{"no hash", ""}, RemarkCase{"  x#y", ""}, RemarkCase{"", ""},
                    RemarkCase{"   ", ""}, RemarkCase{"#", "//\r\n"}));

TEST(OutputGenerator, PadsNorvikRemarksToSeventyFive) {
    TransformOptions options{OutputForm::NorvikScript, true, true, "x.bts"};
    OutputGenerator generator(options);
    // Appended piece by piece: concatenating temporaries made GCC 12 at -O3 warn of an
    // overlapping copy that cannot happen.
    for (std::size_t length : {74u, 75u, 80u}) {
        std::string out;
        std::string remark = "#";
        remark.append(length, 'r');
        generator.AddRemark(out, remark);
        std::string expected = "{ ";
        // The comparison comes first because the lengths are unsigned, and 75 - 80 would wrap to a
        // huge count.
        expected.append(length, 'r').append(length < 75 ? 75 - length : 0, ' ').append(" }\r\n");
        EXPECT_EQ(out, expected) << length;
    }
}

TEST(OutputGenerator, RemarksFollowFileOrderAndCanBeTurnedOff) {
    BtsFixture script;
    // The remark stands between two packets in the script and must stand between them in the text
    // too.
    script.Packet({0x01, 0x03, 0x0c, 0x00}).Remark("#between").Packet({0x01, 0x01, 0x10, 0x00});
    std::string out = Transform(script, OutputForm::DoubleArray, false);
    EXPECT_EQ(out, "\t{\r\n\t\t0x01, 0x03, 0x0c, 0x00,\r\n\t},\r\n\t//between\r\n"
                   "\t{\r\n\t\t0x01, 0x01, 0x10, 0x00,\r\n\t},\r\n");
    EXPECT_EQ(Transform(script, OutputForm::DoubleArray, false, false).find("between"),
              std::string::npos);
}

TEST(OutputGenerator, RemarkTextEndsAtTheFirstNulOrTheRecord) {
    BtsFixture script;
    // These use Record because Remark would add a NUL. The first text ends at its NUL and drops
    // the b; the second has no NUL and ends with its record.
    script.Record(6, {'#', 'a', 0, 'b'}).Record(6, {'#', 'c', 'd'});
    EXPECT_EQ(Transform(script, OutputForm::DoubleArray, false), "\t//a\r\n\t//cd\r\n");
}

TEST(ScriptStem, StripsFolderAndLastExtension) {
    EXPECT_EQ(ScriptStem("/work/init.bts"), "init");
    EXPECT_EQ(ScriptStem("init.bts"), "init");
    // Only the last extension goes, and a dot in a folder name does not count as one, as the path
    // after this shows as well.
    EXPECT_EQ(ScriptStem("/work/v1.2/init.tar.bts"), "init.tar");
    EXPECT_EQ(ScriptStem("/work.d/script"), "script");
    EXPECT_EQ(ScriptStem(""), "");
}

} // namespace
