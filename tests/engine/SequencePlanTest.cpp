#include "engine/SequencePlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ActionStep Step(const std::string& keyword) {
    return {keyword, false, 0, 0};
}
ActionStep Reference(const std::string& name) {
    return {name, true, 0, 0};
}

// The sample's items, with a version query and a program step each also reached through a
// reference, and two items that refer to each other.
FlashType Type() {
    return {"NOR",
            {{"Erase, program and verify", {"Erase", "Program", "Verify"}},
             {"Read back", {"Read"}},
             {"Load into RAM", {"Load"}},
             {"Read version", {"Version"}},
             {"Ask", {"Ask"}},
             {"Prog", {"Wrap"}},
             {"Missing first", {"None", "Version"}},
             {"Write and verify", {"Unlock", "Verify"}},
             {"Loop", {"Ping"}}},
            {{"Unlock", {Step("write")}},
             {"Erase", {Reference("Unlock"), Step("write"), Step("wait")}},
             {"Program", {Step(" program")}},
             {"Verify", {Step("verify")}},
             {"Read", {Step("read")}},
             {"Load", {Step("load")}},
             {"Version", {Step("version")}},
             {"Ask", {Reference("Version")}},
             {"Wrap", {Reference("Program")}},
             {"Ping", {Reference("Pong"), Step("write")}},
             {"Pong", {Reference("Ping"), Step("wait")}}}};
}

TEST(SequencePlan, AnswersWhatEachSequenceNeedsAndWhereItRuns) {
    using Check = SequencePlan::ImageCheck;
    struct Case {
        std::size_t index;
        std::vector<std::string> keywords;
        bool ownStepsNeedFile, usesHexFile, queriesVersion, stray;
        Check image;
        bool serial, jtag, script, svf;
    } cases[] = {
        {0,
         {"write", "write", "wait", "program", "verify"},
         true,
         true,
         false,
         false,
         Check::Program,
         true,
         true,
         false,
         true},
        {1, {"read"}, true, true, false, false, Check::None, true, true, false, false},
        // An SVF file cannot load into RAM: the load goes out as serial messages.
        {2, {"load"}, true, true, false, false, Check::Load, true, false, true, false},
        {3, {"version"}, false, false, true, false, Check::None, true, false, false, false},
        // Behind a reference the version step is no query, and no port can run it.
        {4, {"version"}, false, false, false, true, Check::None, false, false, false, false},
        // Behind a reference a program step needs no file by the first rule, yet uses one.
        {5, {"program"}, false, true, false, false, Check::Program, true, true, false, true},
        // The first item that is defined decides the version query.
        {6, {"version"}, false, false, true, false, Check::None, true, false, false, false},
        {7, {"write", "verify"}, true, true, false, false, Check::Records, true, true, false, true},
        {8, {"wait", "write"}, false, false, false, false, Check::None, true, true, false, true},
        {99, {}, false, false, false, false, Check::None, true, true, true, true},
    };
    FlashType type = Type();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        SequencePlan plan(type, c.index);
        EXPECT_EQ(plan.Keywords(), c.keywords);
        EXPECT_EQ(plan.NeedsFileByOwnSteps(), c.ownStepsNeedFile);
        EXPECT_EQ(plan.UsesHexFile(), c.usesHexFile);
        EXPECT_EQ(plan.QueriesVersion(), c.queriesVersion);
        EXPECT_EQ(plan.HasStrayVersionStep(), c.stray);
        EXPECT_EQ(plan.ImageToCheck(), c.image);
        EXPECT_EQ(plan.RunsOn(PortType::Serial), c.serial);
        EXPECT_EQ(plan.RunsOn(PortType::Jtag), c.jtag);
        EXPECT_EQ(plan.RunsOn(PortType::Script), c.script);
        EXPECT_EQ(plan.RunsOn(PortType::Svf), c.svf);
    }
}

} // namespace
