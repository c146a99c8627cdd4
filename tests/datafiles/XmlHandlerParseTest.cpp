/*
 * Loads small XML documents and compares the resulting model with the expected one. Most tests go
 * through Load, which writes the text to a file for LoadFile, while LoadFlashTypes and Steps wrap
 * a fragment in the elements around it. Together they pin down how text and numbers are converted,
 * in which order elements are searched, what happens to unnamed entries and which documents are
 * refused. The last tests cover LoadText and entities.
 */
#include "datafiles/CFlashProgrammerXmlHandler.h"
#include "tests/common/TempDir.h"
#include "tests/datafiles/ModelPrinters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test has its own handler, but several loads within one test share it, so a later load must
// replace what an earlier one left.
class XmlHandlerParse : public ::testing::Test {
  protected:
    bool Load(const std::string& text) {
        // The same file is overwritten on each call, so a test can load many texts in a row.
        WriteWholeFile(dir_.File("config.xml"), text);
        return handler_.LoadFile(dir_.File("config.xml"));
    }

    // A document with a title and the given FlashTypes content.
    bool LoadFlashTypes(const std::string& flashTypes) {
        return Load("<FlashUpdate><Name>Title</Name><FlashTypes>" + flashTypes +
                    "</FlashTypes></FlashUpdate>");
    }

    // One flash type whose one action item holds the given steps.
    std::vector<ActionStep> Steps(const std::string& steps) {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(LoadFlashTypes("<FlashType><Name>F</Name><Actions><Item name=\"A\">" + steps +
                                   "</Item></Actions></FlashType>"));
        // Keeps the indexing below within bounds: a failed load gives an empty list, and the
        // caller's comparison then fails.
        if (handler_.FlashTypes().size() != 1 || handler_.FlashTypeAt(0).actionItems.size() != 1)
            return {};
        return handler_.FlashTypeAt(0).actionItems[0].steps;
    }

    TempDir dir_;
    CFlashProgrammerXmlHandler handler_;
};

TEST_F(XmlHandlerParse, ReadsTitleFlashTypesSequencesAndActionItems) {
    // The title mixes line breaks, spaces and a CDATA section, and must come out joined and
    // trimmed. Unknown elements and comments lie between the known ones and must be passed over.
    // Act and Seq entries with an empty name or type must leave no step behind.
    ASSERT_TRUE(Load(R"(<?xml version="1.0"?>
<!-- comment before the root -->
<FlashUpdate>
  <Other>skipped</Other>
  <Name>
    Board <![CDATA[flash]]> update
  </Name>
  <FlashTypes>
    <FlashType>
      <Name>NOR 1 MB</Name>
      <!-- a comment between the parts -->
      <Unknown/>
      <Sequences>
        <Item><Name>Erase and program</Name><Act name="Erase"/><Act name=""/><Act name="Program"/></Item>
        <Item><Name>Verify only</Name><Act name="Verify"/></Item>
      </Sequences>
      <Actions>
        <Item name="Erase"><Seq type="write" address="0xAAAA" data="0x1010"/><Seq type=""/><Act name=""/></Item>
        <Item name="Program"><Seq type="program"/></Item>
        <Item name="Program"><Seq type="verify"/></Item>
      </Actions>
    </FlashType>
    <FlashType><Name>NOR 2 MB</Name></FlashType>
  </FlashTypes>
</FlashUpdate>)"));
    EXPECT_EQ(handler_.ConfigTitle(), "Board flash update");
    ASSERT_EQ(handler_.FlashTypes().size(), 2u);
    // The two items named "Program" stay separate and in document order; equal names are not
    // merged.
    FlashType expected{"NOR 1 MB",
                       {{"Erase and program", {"Erase", "Program"}}, {"Verify only", {"Verify"}}},
                       {{"Erase", {{"write", false, 0xAAAA, 0x1010}}},
                        {"Program", {{"program", false, 0, 0}}},
                        {"Program", {{"verify", false, 0, 0}}}}};
    EXPECT_EQ(handler_.FlashTypeAt(0), expected);
    // A flash type with nothing but a name is kept, with empty lists.
    EXPECT_EQ(handler_.FlashTypeAt(1), (FlashType{"NOR 2 MB", {}, {}}));
}

TEST_F(XmlHandlerParse, ConvertsTheParametersOfEachStepType) {
    // Addresses and data are read as hex, with or without 0x, up to the first character that is no
    // digit. Too many digits keep the low bits: 0x12345 becomes the 16-bit 0x2345, and FFFFFFFF1
    // the 32-bit 0xFFFFFFF1. A timeout is decimal with 16 bits, so 70000 becomes 70000 - 65536 =
    // 4464, and "0x10" stops after its 0. Step types must match exactly: "Write" and " write" keep
    // their name but get no parameters.
    struct Case {
        std::string seq;
        ActionStep expected;
    } cases[] = {
        {R"(type="write" address="0x00005554" data="0x5555")", {"write", false, 0x5554, 0x5555}},
        {R"(type="write" address="abc" data="0x12345")", {"write", false, 0xABC, 0x2345}},
        {R"(type="write" address="zz" data=" 0X1f")", {"write", false, 0, 0x1F}},
        {R"(type="write" address="FFFFFFFF1" data="")", {"write", false, 0xFFFFFFF1, 0}},
        {R"(type="write")", {"write", false, 0, 0}},
        {R"(type="read" start="0x100" end="10000g")", {"read", false, 0x100, 0x10000}},
        {R"(type="wait" timeout="70000")", {"wait", false, 4464, 0}},
        {R"(type="wait" timeout=" 12s")", {"wait", false, 12, 0}},
        {R"(type="wait" timeout="0x10")", {"wait", false, 0, 0}},
        {R"(type="wait" timeout="-5")", {"wait", false, 0, 0}},
        {R"(type="load" address="0x00800000" data="1")", {"load", false, 0x800000, 0}},
        {R"(type="program" address="1" start="2" end="3")", {"program", false, 0, 0}},
        {R"(type="Write" address="1" data="2")", {"Write", false, 0, 0}},
        {R"(type=" write" address="1" data="2")", {" write", false, 0, 0}},
        {R"(type="erase")", {"erase", false, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Steps("<Seq " + c.seq + "/>"), std::vector<ActionStep>{c.expected}) << c.seq;
}

TEST_F(XmlHandlerParse, KeepsTypedAndReferenceStepsInTheirOrder) {
    std::vector<ActionStep> expected = {
        {"write", false, 0x10, 0x20}, {"B", true, 0, 0}, {"wait", false, 3, 0}};
    // Note is skipped without breaking the order, the address on the Act is ignored, and "10"
    // without a prefix still means 0x10.
    EXPECT_EQ(Steps(R"(<Seq type="write" address="10" data="20"/><Note/><Act name="B" address="1"/>
                       <Seq type="wait" timeout="3"/>)"),
              expected);
}

// Sequences are searched after Name, and Actions after Sequences.
TEST_F(XmlHandlerParse, ReadsSequencesAndActionsOnlyInTheirOrder) {
    // In the first type the search for Actions goes on from Sequences, so the Actions before it
    // are not found. In the second the search starts at Name, which comes last, so its Sequences
    // are lost.
    ASSERT_TRUE(LoadFlashTypes(R"(
        <FlashType><Name>Actions first</Name>
          <Actions><Item name="A"><Seq type="program"/></Item></Actions>
          <Sequences><Item><Name>S</Name><Act name="A"/></Item></Sequences>
        </FlashType>
        <FlashType>
          <Sequences><Item><Name>Before the name</Name></Item></Sequences>
          <Name>Name last</Name>
        </FlashType>)"));
    ASSERT_EQ(handler_.FlashTypes().size(), 2u);
    EXPECT_EQ(handler_.FlashTypeAt(0), (FlashType{"Actions first", {{"S", {"A"}}}, {}}));
    EXPECT_EQ(handler_.FlashTypeAt(1).name, "Name last");
    EXPECT_TRUE(handler_.FlashTypeAt(1).sequences.empty());
}

// Unnamed entries add to the ones created before them; with nothing before them they are dropped.
TEST_F(XmlHandlerParse, AddsUnnamedEntriesToTheOnesBefore) {
    // The first type has no name and nothing stands before it, so it vanishes with its content.
    // Within F, the Act "B" comes before its item's Name and is lost, while "C" after it is kept.
    // The last type has no name either, so its content goes to F: "D" to the sequence created
    // last, "T" as a new sequence, and "E" to the action item A.
    ASSERT_TRUE(LoadFlashTypes(R"(
        <FlashType>
          <Sequences><Item><Act name="dropped"/></Item></Sequences>
          <Actions><Item><Seq type="program"/></Item></Actions>
        </FlashType>
        <FlashType><Name>F</Name>
          <Sequences>
            <Item><Act name="dropped"/></Item>
            <Item><Name>S</Name><Act name="A"/></Item>
            <Item><Act name="B"/><Name>late name</Name><Act name="C"/></Item>
          </Sequences>
          <Actions>
            <Item><Act name="dropped"/></Item>
            <Item name="A"><Seq type="program"/></Item>
            <Item><Seq type="verify"/></Item>
          </Actions>
        </FlashType>
        <FlashType>
          <Sequences><Item><Act name="D"/></Item><Item><Name>T</Name></Item></Sequences>
          <Actions><Item><Act name="E"/></Item></Actions>
        </FlashType>)"));
    // Just one type remains of three, as only one has a name.
    ASSERT_EQ(handler_.FlashTypes().size(), 1u);
    FlashType expected{
        "F",
        {{"S", {"A"}}, {"late name", {"C", "D"}}, {"T", {}}},
        {{"A", {{"program", false, 0, 0}, {"verify", false, 0, 0}, {"E", true, 0, 0}}}}};
    EXPECT_EQ(handler_.FlashTypeAt(0), expected);
}

TEST_F(XmlHandlerParse, LoadsDocumentsWithoutTheExpectedElementsIntoAnEmptyModel) {
    // Loading succeeds for well-formed XML, whatever its elements. The model stays empty because
    // the root must be FlashUpdate and flash types must stand inside FlashTypes.
    for (const std::string& text :
         {std::string(
              "<Other><FlashTypes><FlashType><Name>F</Name></FlashType></FlashTypes></Other>"),
          std::string("<FlashUpdate><FlashType><Name>F</Name></FlashType></FlashUpdate>"),
          std::string("<FlashUpdate/>")}) {
        EXPECT_TRUE(Load(text)) << text;
        EXPECT_EQ(handler_.ConfigTitle(), "") << text;
        EXPECT_TRUE(handler_.FlashTypes().empty()) << text;
    }
}

TEST_F(XmlHandlerParse, ATitleIsOptional) {
    // The flash types are found although there is no Name in front of them.
    ASSERT_TRUE(Load("<FlashUpdate><FlashTypes><FlashType><Name>F</Name></FlashType>"
                     "</FlashTypes></FlashUpdate>"));
    EXPECT_EQ(handler_.ConfigTitle(), "");
    ASSERT_EQ(handler_.FlashTypes().size(), 1u);
}

TEST_F(XmlHandlerParse, RefusesWhatIsNotWellFormedXml) {
    // Covers an empty file, plain text, an unclosed root, a closing tag that does not match, and
    // bytes that are no XML.
    for (const std::string& text :
         {std::string(""), std::string("not xml at all"),
          std::string("<FlashUpdate><Name>T</Name>"), std::string("<FlashUpdate></Flash>"),
          std::string("\x01\x02\xff<<>>")})
        EXPECT_FALSE(Load(text)) << text;
    // A file that cannot be opened gives the same false result as a malformed one.
    EXPECT_FALSE(handler_.LoadFile(dir_.File("missing.xml")));
}

// The fuzz targets read from memory; what they reach must be what a file gives.
TEST_F(XmlHandlerParse, ReadsFromMemoryAsFromAFile) {
    const std::string good = "<FlashUpdate><Name>Title</Name><FlashTypes><FlashType><Name>F"
                             "</Name></FlashType></FlashTypes></FlashUpdate>";
    // The second argument is the name that stands for the file in failure messages.
    ASSERT_TRUE(handler_.LoadText(good, "memory"));
    EXPECT_EQ(handler_.ConfigTitle(), "Title");
    EXPECT_EQ(handler_.FlashTypes().size(), 1u);

    // The wrong closing tag is on the third line, which the message has to name.
    const std::string bad = "<FlashUpdate>\n<Name>T</Name>\n</Flash>\n";
    ASSERT_FALSE(Load(bad));
    std::string fromFile = handler_.LoadFailure();
    // With the file's path as the name, the message must equal the one from LoadFile word for
    // word.
    ASSERT_FALSE(handler_.LoadText(bad, dir_.File("config.xml")));
    EXPECT_EQ(handler_.LoadFailure(), fromFile);
    EXPECT_NE(fromFile.find("config.xml line 3: not valid XML"), std::string::npos) << fromFile;
}

TEST_F(XmlHandlerParse, NeverReadsAnExternalEntity) {
    // The file really exists, so its text could turn up in the title if the entity were followed.
    WriteWholeFile(dir_.File("secret.txt"), "SECRET");
    std::string uri = "file://" + dir_.File("secret.txt");
    // The second entity is an internal one with the same word as its value, so the check below
    // covers both kinds.
    ASSERT_TRUE(Load("<!DOCTYPE FlashUpdate [<!ENTITY secret SYSTEM \"" + uri +
                     "\"><!ENTITY word \"SECRET\">]>"
                     "<FlashUpdate><Name>a&secret;b&word;c</Name><FlashTypes/></FlashUpdate>"));
    EXPECT_EQ(handler_.ConfigTitle().find("SECRET"), std::string::npos);
    // The document still loads, and the title keeps the text in front of the first entity.
    EXPECT_EQ(handler_.ConfigTitle().substr(0, 1), "a");
}

} // namespace
