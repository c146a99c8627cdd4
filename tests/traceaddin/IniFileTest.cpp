#include "traceaddin/IniFile.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Combines what a hand-edited file may hold: CRLF endings, a comment, blanks around an equals
// sign, names differing in case and a repeated section.
const std::string kUserFile = "; my profiles\r\n"
                              "[Quiet]\r\n"
                              "SeverityFlag = 00011000000\r\n"
                              "ModuleFlag=111\r\n"
                              "\r\n"
                              "[quiet]\r\n"
                              "ModuleFlag=000\r\n"
                              "[Quiet]\r\n"
                              "ModuleFlag=second\r\n";

TEST(IniFile, KeepsTheUsersTextWhenNothingChanges) {
    EXPECT_EQ(IniFile::Parse(kUserFile).Text(), kUserFile);
}

TEST(IniFile, ListsSectionsInFileOrderWithExactNames) {
    EXPECT_EQ(IniFile::Parse(kUserFile).SectionNames(),
              (std::vector<std::string>{"Quiet", "quiet", "Quiet"}));
    // Blanks inside the brackets belong to the name, those before them do not, and the name runs
    // to the last bracket, giving \"b]x\". Unclosed brackets and a bracket in a value start no
    // section.
    EXPECT_EQ(IniFile::Parse("[ spaced ]\n  [b]x]\n[\n[c\nkey=[d]\n").SectionNames(),
              (std::vector<std::string>{" spaced ", "b]x"}));
}

TEST(IniFile, ReadsPastByteOrderMarksAndWritesNone) {
    const std::string text = "[First]\nModuleFlag=1\n[Second]\n";
    const std::string mark = "\xEF\xBB\xBF";
    // The doubled mark stands for a file that was given a second one; both have to go, or the
    // first section would be missed.
    for (const std::string& marks : {mark, mark + mark}) {
        IniFile file = IniFile::Parse(marks + text);
        EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"First", "Second"}));
        EXPECT_EQ(file.Value("First", "ModuleFlag"), "1");
        EXPECT_EQ(file.Text(), text);
    }
}

struct ValueCase {
    const char* section;
    const char* key;
    // nullopt means that the section or the key is not there.
    std::optional<std::string> value;
};

void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << "[" << c.section << "] " << c.key;
}

class IniFileValue : public testing::TestWithParam<ValueCase> {};

TEST_P(IniFileValue, ComesFromTheFirstSectionOfThatExactName) {
    EXPECT_EQ(IniFile::Parse(kUserFile).Value(GetParam().section, GetParam().key),
              GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileValue,
                         testing::Values(ValueCase{"Quiet", "SeverityFlag", "00011000000"},
                                         ValueCase{"Quiet", "ModuleFlag", "111"},
                                         ValueCase{"quiet", "ModuleFlag", "000"},
                                         ValueCase{"quiet", "SeverityFlag", std::nullopt},
                                         ValueCase{"Quiet", "moduleflag", std::nullopt},
                                         ValueCase{"QUIET", "ModuleFlag", std::nullopt},
                                         ValueCase{"my profiles", "ModuleFlag", std::nullopt}));

struct SetCase {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::string after;
};

void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.name;
}

class IniFileSetValue : public testing::TestWithParam<SetCase> {};

TEST_P(IniFileSetValue, ChangesOnlyWhatItMust) {
    IniFile file = IniFile::Parse(GetParam().before);
    // The value is \"1\" in each case, so the table needs to vary only the starting text, section
    // and key.
    file.SetValue(GetParam().section, GetParam().key, "1");
    EXPECT_EQ(file.Text(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileSetValue,
    testing::Values(SetCase{"ReplacesInPlace", "[a]\nk = 0\nz=9\n", "a", "k", "[a]\nk=1\nz=9\n"},
                    SetCase{"AddsTheKeyBeforeTheBlankLines", "[a]\nz=9\n\n[b]\n", "a", "k",
                            "[a]\nz=9\nk=1\n\n[b]\n"},
                    SetCase{"AddsTheSectionAtTheEnd", "[a]\r\nz=9\r\n", "A", "k",
                            "[a]\r\nz=9\r\n[A]\r\nk=1\r\n"},
                    SetCase{"StartsAnEmptyFile", "", "a", "k", "[a]\nk=1\n"},
                    SetCase{"ClosesAnUnfinishedLastLine", "[a]\nz=9", "a", "k", "[a]\nz=9\nk=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, RemovesEverySectionOfTheNameWithItsLines) {
    IniFile file = IniFile::Parse(kUserFile);
    EXPECT_TRUE(file.RemoveSection("Quiet"));
    // The blank line after the first \"Quiet\" goes with that section, while the comment above it
    // belongs to none and stays.
    EXPECT_EQ(file.Text(), "; my profiles\r\n[quiet]\r\nModuleFlag=000\r\n");
    // A second removal finds nothing and says so by returning false.
    EXPECT_FALSE(file.RemoveSection("Quiet"));
    EXPECT_FALSE(file.HasSection("Quiet"));
    EXPECT_TRUE(file.HasSection("quiet"));
}

} // namespace
