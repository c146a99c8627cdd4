// The sample configuration shipped in resources/Data loads into the model the dialog and the
// engine use, and every name it refers to exists.
#include "datafiles/CFlashProgrammerXmlHandler.h"
#include "tests/datafiles/ModelPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Returns the first item of that name, or nullptr. The pointer leads into type.actionItems, so it
// holds only as long as that vector is unchanged.
const ActionItem* FindItem(const FlashType& type, const std::string& name) {
    auto it = std::find_if(type.actionItems.begin(), type.actionItems.end(),
                           [&](const ActionItem& item) { return item.name == name; });
    return it == type.actionItems.end() ? nullptr : &*it;
}

class SampleConfiguration : public ::testing::Test {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can count on a loaded
    // model.
    void SetUp() override { ASSERT_TRUE(handler_.LoadFile(CORVANE_SAMPLE_CONFIG)); }

    CFlashProgrammerXmlHandler handler_;
};

TEST_F(SampleConfiguration, OffersTwoFlashTypesWithTheSameSequences) {
    EXPECT_EQ(handler_.ConfigTitle(), "Corvane - Bluetooth board flash update");
    // Has to stop the test on failure, because the lines below index both flash types.
    ASSERT_EQ(handler_.FlashTypes().size(), 2u);
    EXPECT_EQ(handler_.FlashTypeAt(0).name, "16-bit NOR flash, 1 MB (16 sectors of 64 KB)");
    EXPECT_EQ(handler_.FlashTypeAt(1).name,
              "16-bit NOR flash, 2 MB (8 boot sectors of 8 KB, 31 of 64 KB)");
    std::vector<std::string> names = {"Erase chip, program and verify",
                                      "Erase sector 0 and program",
                                      "Verify only",
                                      "Read back 64 KB",
                                      "Load into RAM",
                                      "Read version"};
    for (const FlashType& type : handler_.FlashTypes()) {
        std::vector<std::string> sequences;
        for (const SequenceItem& sequence : type.sequences)
            sequences.push_back(sequence.name);
        // Comparing whole vectors checks order and number as well as the names.
        EXPECT_EQ(sequences, names) << type.name;
    }
}

// Names are looked up within their own flash type, so an item that exists only in the other type
// does not count.
TEST_F(SampleConfiguration, EveryNameReferredToIsAnActionItemOfTheSameType) {
    for (const FlashType& type : handler_.FlashTypes()) {
        for (const SequenceItem& sequence : type.sequences) {
            EXPECT_FALSE(sequence.actionItemNames.empty()) << sequence.name;
            for (const std::string& name : sequence.actionItemNames)
                EXPECT_NE(FindItem(type, name), nullptr) << type.name << ": " << name;
        }
        for (const ActionItem& item : type.actionItems) {
            for (const ActionStep& step : item.steps) {
                // Other steps carry a step type such as "write" or "wait" in name, which is no
                // action item and is not looked up.
                if (step.isReference) {
                    EXPECT_NE(FindItem(type, step.name), nullptr) << item.name << ": " << step.name;
                }
            }
        }
    }
}

TEST_F(SampleConfiguration, ErasesWithTheFlashCommandCycles) {
    const FlashType& type = handler_.FlashTypeAt(0);
    const ActionItem* unlock = FindItem(type, "Unlock");
    ASSERT_NE(unlock, nullptr);
    // The order of the two writes is part of the check, as the vectors are compared element by
    // element.
    EXPECT_EQ(unlock->steps, (std::vector<ActionStep>{{"write", false, 0xAAAA, 0xAAAA},
                                                      {"write", false, 0x5554, 0x5555}}));
    const ActionItem* chip = FindItem(type, "Erase Chip");
    ASSERT_NE(chip, nullptr);
    // The first step is a reference, so its parameters stay 0. The item it names comes before the
    // final write, and the wait of 30 after it.
    EXPECT_EQ(chip->steps, (std::vector<ActionStep>{{"Erase Setup", true, 0, 0},
                                                    {"write", false, 0xAAAA, 0x1010},
                                                    {"wait", false, 30, 0}}));
    const ActionItem* sector = FindItem(type, "Erase Sector 0");
    ASSERT_NE(sector, nullptr);
    // Step 0 is passed over here. The call to at() throws when there is no second step, which
    // fails the test instead of reading past the end.
    EXPECT_EQ(sector->steps.at(1), (ActionStep{"write", false, 0, 0x3030}));
    // The parameters are start and end: 0x10000 is 65,536, the 64 KB of the item's name.
    EXPECT_EQ(FindItem(type, "Read 64 KB")->steps,
              (std::vector<ActionStep>{{"read", false, 0, 0x10000}}));
    // A load step has an address only, so its second parameter is 0.
    EXPECT_EQ(FindItem(type, "Load RAM")->steps,
              (std::vector<ActionStep>{{"load", false, 0x800000, 0}}));
}

} // namespace
