#include "sim/tracetarget/CommandReader.h"
#include "sim/tracetarget/TargetFilters.h"
#include "sim/tracetarget/TargetOptions.h"
#include "tests/sim/TraceTargetProcess.h"
#include "traceaddin/ThreadedSocket.h"
#include "traceaddin/TraceCommands.h"

#include "tests/common/BackgroundProcess.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Texts(const std::vector<TargetCommand>& commands) {
    std::vector<std::string> texts;
    for (const TargetCommand& command : commands)
        texts.push_back((command.framed ? "framed " : "plain ") + command.text);
    return texts;
}

// A severity filter is 42X and twelve flags; a module filter is 45 and fifty digits. Both lengths
// matter, as plain commands follow each other without a separator.
const std::string Severity = "42X111000000000";
const std::string Modules = "45" + std::string(49, '1') + "0";

// A frame is 0xFF, the length with its low byte first, then the text: "51" becomes FF 02 00 35 31.
// The texts used here are shorter than 256 bytes, so the high length byte is 0.
std::string Framed(const std::string& text) {
    return std::string("\xFF", 1) + static_cast<char>(text.size()) + '\0' + text;
}

TEST(TraceTargetCommands, BothFramingsAreSplitIntoCommandsWhereverTheBytesBreak) {
    struct Case {
        std::string stream;
        std::vector<std::string> expected;
    };
    for (const Case& c :
         {Case{"51" + Severity + Modules + "50",
               {"plain 51", "plain " + Severity, "plain " + Modules, "plain 50"}},
          Case{Framed("51") + Framed(Severity) + Framed(Modules) + Framed("50"),
               {"framed 51", "framed " + Severity, "framed " + Modules, "framed 50"}},
          Case{Framed("hello") + "51", {"framed hello", "plain 51"}}}) {
        // Cuts the stream at every position, both ends included, so one of the two feeds may be
        // empty. The first stream has 2 + 15 + 52 + 2 = 71 bytes and gives 72 cuts. Whatever the
        // first Take leaves unfinished must stay in the reader and be completed by the second
        // feed.
        for (std::size_t split = 0; split <= c.stream.size(); ++split) {
            CommandReader reader;
            reader.Feed(std::string_view(c.stream).substr(0, split));
            std::vector<TargetCommand> commands = reader.Take();
            reader.Feed(std::string_view(c.stream).substr(split));
            for (TargetCommand& command : reader.Take())
                commands.push_back(command);
            ASSERT_EQ(Texts(commands), c.expected) << "split at " << split;
        }
    }
}

TEST(TraceTargetCommands, FiltersPassTheFlaggedSeveritiesAndModules) {
    TargetFilters filters;
    EXPECT_TRUE(filters.Passes(4, 30)) << "everything passes before the first filter";
    EXPECT_TRUE(filters.Apply("42X010000100000"));
    EXPECT_TRUE(filters.Apply("45" + std::string(30, '0') + "1" + std::string(18, '0') + "0"));
    // A command that is no filter and a filter cut short are both refused. They must also leave
    // the filters as they were: had 42X1 taken effect, severity 1 would pass below.
    EXPECT_FALSE(filters.Apply("51"));
    EXPECT_FALSE(filters.Apply("42X1"));
    struct Case {
        int severity, module;
        bool passes;
    };
    // Severity flags count from 1 and module flags from 0, so severity 2 reads the second flag and
    // module 30 the thirty-first. Module 60 lies beyond the fifty digits and still passes, as do
    // severities 0 and 9.
    for (const Case& c : {Case{2, 30, true}, Case{1, 30, false}, Case{2, 31, false},
                          Case{0, 30, true}, Case{9, 30, true}, Case{2, 60, true}})
        EXPECT_EQ(filters.Passes(c.severity, c.module), c.passes) << c.severity << "/" << c.module;
}

TEST(TraceTargetOptions, BadArgumentsAreNamed) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case& c : {Case{{"--port", "70000"}, "bad value \"70000\" for --port"},
                          Case{{"--fault", "explode"}, "bad value \"explode\" for --fault"},
                          Case{{"--rate"}, "--rate needs a value"},
                          Case{{"--colour", "red"}, "unknown option --colour"}}) {
        TargetOptions options;
        std::string error;
        EXPECT_FALSE(ParseTargetOptions(c.arguments, options, error));
        EXPECT_EQ(error, c.error);
    }
}

// The target logs the exact bytes of each command: framed above protocol version 2, plain
// otherwise.
TEST(TraceTargetProcessTest, TheGreetingArrivesFramedOrPlainByProtocolVersion) {
    TempDir dir;
    TraceTargetProcess target(
        dir.Path().string(),
        {"--rate", "0", "--count", "0", "--statistics-ms", "0", "--script", "/dev/null"});
    ASSERT_NE(target.Port(), 0);
    struct Case {
        int version;
        std::string logged;
    };
    // The plain entry is not part of the framed one, where ff follows the word command, so the
    // second wait cannot be met by the first connection's entry.
    for (const Case& c :
         {Case{3, "command ff 02 00 35 31 \"51\""}, Case{0, "command 35 31 \"51\""}}) {
        ThreadedSocket link;
        ASSERT_TRUE(link.Connect(target.Port(), "127.0.0.1"));
        SendCommand(link, c.version, GreetingCommand);
        EXPECT_NE(target.WaitForLog(c.logged).find(c.logged), std::string::npos) << c.version;
        link.Disconnect();
        EXPECT_NE(target.WaitForLog("client done").find("client done"), std::string::npos);
    }
    EXPECT_EQ(target.Stop(), 0);
}

TEST(TraceTargetProcessTest, AnUnreadableScriptOrABusyPortEndsTheTargetWithAReason) {
    TempDir dir;
    // This target stays alive through the loop, because its port is the busy one in the second
    // case.
    TraceTargetProcess running(dir.Path().string(), {});
    ASSERT_NE(running.Port(), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case& c :
         {Case{{"--script", dir.File("missing.txt")},
               "zelto-sim-target: cannot read the script " + dir.File("missing.txt") + "\n"},
          Case{{"--port", std::to_string(running.Port())},
               "zelto-sim-target: cannot listen on 127.0.0.1 port " +
                   std::to_string(running.Port()) + ": Address already in use\n"}}) {
        std::vector<std::string> argv{ZELTO_SIM_TARGET_PATH};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        BackgroundProcess failing(argv, dir.File("out.txt"), dir.File("err.txt"));
        EXPECT_EQ(failing.WaitForExit(), 1);
        EXPECT_EQ(ReadWholeFile(dir.File("err.txt")), c.error);
    }
}

} // namespace
