// The dialog programs before any window: --help and --version, and a machine without a
// display, where the toolkit would otherwise abort.
#include "tests/common/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the program with no display and no platform chosen; its output (both streams) and
// exit status.
std::string RunWithoutDisplay(const std::string& program, const std::string& arguments) {
    return CommandOutput("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + program + " " +
                         arguments + " 2>&1; echo \"status $?\"");
}

TEST(DialogProgramStart, AnswersWithoutAWindowAndSaysWhatToDoWithoutADisplay) {
    struct Case {
        std::string program;
        std::string arguments;
        std::string output;
    } cases[] = {
        {CORVANE_PATH, "--version", "Corvane Version 1.7.0.1\nstatus 0\n"},
        {TRELLON_PATH, "--version", "Trellon Version 1.7.0.1\nstatus 0\n"},
        {CORVANE_PATH, "",
         "corvane: no display to open the window on (DISPLAY is not set); run it on a desktop, "
         "or use corvane-cli, which does the same from a terminal\nstatus 1\n"},
        {TRELLON_PATH, "",
         "trellon: no display to open the window on (DISPLAY is not set); run it on a desktop, "
         "or use trellon-cli, which does the same from a terminal\nstatus 1\n"},
        {ZELTO_LOGGER_PATH, "",
         "zelto-logger: no display to open the window on (DISPLAY is not set); run it on a "
         "desktop, or with --headless to print the log lines on standard output\nstatus 1\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunWithoutDisplay(c.program, c.arguments), c.output) << c.program;

    for (const char* program : {CORVANE_PATH, TRELLON_PATH}) {
        std::string help = RunWithoutDisplay(program, "--help");
        EXPECT_TRUE(help.starts_with("Usage: ")) << help;
        EXPECT_TRUE(help.ends_with("-cli --help.\nstatus 0\n")) << help;
    }
    EXPECT_TRUE(RunWithoutDisplay(TRELLON_PATH, "--help")
                    .starts_with("Usage: trellon [--help | --version] [SCRIPT.bts]\n"));
}

} // namespace
