#include "tests/engine/EngineFixture.h"

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

constexpr const char* kFailed = "Operation failed";

TEST_F(EngineTest, KeywordsMayStartWithBlanksButAreOtherwiseExact) {
    WriteWholeFile(dialog.parameters.hexFileName, HexImage(0, {1, 2}));
    Configure({"Item"}, {{"Item", {Step(" \t program")}}});
    Run();
    // The refusal is proof that the keyword was recognised once its leading blanks were dropped,
    // since an unknown one gives a different message.
    EXPECT_THAT(dialog.lines, testing::Contains("Send_HCI_VS_Program_Memory_Block not supported"));

    for (const char* keyword : {"program ", "PROGRAM", "erase"}) {
        Configure({"Item"}, {{"Item", {Step(keyword), Step("write", 1, 2)}}});
        Run();
        ASSERT_GE(dialog.lines.size(), 2u);
        // The message puts a blank after the keyword, so "program " ends up with two.
        EXPECT_EQ(dialog.lines[dialog.lines.size() - 2],
                  std::string("Error - Did not perform action =") + keyword + " ");
        EXPECT_EQ(dialog.lines.back(), kFailed);
    }
}

TEST_F(EngineTest, NamesThatMatchNothingAreSkipped) {
    // Both an unknown name in the sequence and an unknown reference inside an item are passed over
    // without an error, and the write between them still runs.
    Configure({"Missing", "Unlock", "Also missing"},
              {{"Unlock", {Reference("Nowhere"), Step("write", 0xAAAA, 0xAAAA)}}});
    Run();
    EXPECT_THAT(Script(), HasSubstr("0x0000aaaa, 0xaaaa"));
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
}

TEST_F(EngineTest, AnEmptySequenceOrItemDoesNothingAndSucceeds) {
    Configure({}, {{"Empty", {}}});
    Run();
    EXPECT_EQ(dialog.lines.back(), "Operation Ended Successfully");
    Configure({"Empty"}, {{"Empty", {}}});
    Run();
    EXPECT_EQ(Script(), kLoaderScript + kScriptEnd);
}

TEST_F(EngineTest, ReferencesRunTheirItemInPlace) {
    Configure({"Erase"}, {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}},
                          {"Erase", {Reference("Unlock"), Step("write", 0, 0x1010)}}});
    Run();
    std::string script = Script();
    EXPECT_LT(script.find("0x0000aaaa, 0xaaaa"), script.find("0x00000000, 0x1010"));
}

TEST_F(EngineTest, ReferencesThatLoopFailTheItem) {
    // The chain runs from A to B to C and back to A. The error names A, the item where the loop
    // closes, and nothing is saved although A's own write comes before the reference.
    Configure({"A"}, {{"A", {Step("write", 1, 1), Reference("B")}},
                      {"B", {Reference("C")}},
                      {"C", {Reference("A"), Step("write", 2, 2)}}});
    Run();
    EXPECT_THAT(dialog.lines,
                ElementsAre("Reading Boot File to Local Buffer", "Writing Boot to RAM",
                            "ERROR : Action item \"A\" refers back to itself", kFailed));
    EXPECT_EQ(dialog.saveDialogs, 0);
}

TEST_F(EngineTest, OnlyTheFirstDefinedItemMakesAVersionQuery) {
    Configure({"Missing", "Unlock", "Version"},
              {{"Unlock", {Step("write", 0xAAAA, 0xAAAA)}}, {"Version", {Step("version")}}});
    Run();
    // The version step of a later item is not a query, and fails before the loader is sent.
    EXPECT_THAT(dialog.lines, ElementsAre("Error - Did not perform action =version ", kFailed));
}

TEST_F(EngineTest, OnlyKeywordStepsOfTheSequencesItemsNeedAFile) {
    dialog.parameters.hexFileName.clear();
    // A reference to an item that verifies does not count, and the verify then fails for want
    // of a file rather than being refused up front.
    Configure({"Outer"}, {{"Outer", {Reference("Check")}}, {"Check", {Step("verify")}}});
    Run();
    EXPECT_TRUE(dialog.boxes.size() == 1 &&
                dialog.boxes[0].text ==
                    "ERROR - HEX file does not exist.\n Please select an existing file.");
    EXPECT_THAT(dialog.lines, testing::Contains("Verify operation failed"));
}

} // namespace
