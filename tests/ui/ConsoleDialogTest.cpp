// The terminal front end's running line: what each redraw puts on the terminal.
#include "ui/ConsoleDialog.h"
#include "tests/common/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// Each redraw of the running line as the terminal shows it: the text after "\r\033[K" up to
// the next one. A text ended by a line feed is a line in its final form, which may wrap.
std::vector<std::string> Redraws(const std::string& output) {
    std::vector<std::string> redraws;
    const std::string start = "\r\033[K";
    for (std::size_t at = output.find(start); at != std::string::npos;
         at = output.find(start, at + 1)) {
        std::size_t from = at + start.size();
        std::size_t end = output.find_first_of("\r\n", from);
        if (end == std::string::npos || output[end] == '\r')
            redraws.push_back(output.substr(from, end == std::string::npos ? end : end - from));
    }
    return redraws;
}

// What the engine does for an activity with a running percentage, as it does it: the bar is
// moved before the line is rewritten.
void RunActivity(ConsoleDialog& dialog, const std::string& format) {
    auto line = [&format](int percent) {
        return format.substr(0, format.find('%')) + std::to_string(percent) + "%";
    };
    dialog.SetProgress(0);
    dialog.AddMessage(line(0));
    for (int percent = 1; percent < 100; percent += 7) {
        dialog.SetProgress(percent);
        dialog.ReplaceLastMessage(line(percent));
    }
    dialog.ReplaceLastMessage(line(100));
}

std::string Drawn(int columns) {
    ConsoleDialog::Options options;
    options.liveOutput = true;
    options.columns = columns;
    std::FILE* out = std::tmpfile();
    ConsoleDialog dialog(options, out, stderr, stdin);
    dialog.AddMessage("Erasing Sector 0x00010000 - 0%");
    dialog.ReplaceLastMessage("Erasing Sector 0x00010000 - 100%");
    RunActivity(dialog, "Programming %");
    dialog.AddMessage("Verifying...");
    dialog.ReplaceLastMessage("Verifying 0%");
    RunActivity(dialog, "Verifying %");
    dialog.Finish();
    return TakeStreamText(out);
}

TEST(ConsoleDialog, RedrawsStayWithinTheTerminal) {
    for (int columns : {40, 80, 20}) {
        for (const std::string& redraw : Redraws(Drawn(columns)))
            EXPECT_LT(redraw.size(), static_cast<std::size_t>(columns)) << redraw;
    }
}

// The line's own percentage is not repeated after the bar; a line without one gets it there.
TEST(ConsoleDialog, TheBarShowsThePercentageOnce) {
    static const std::regex withBar(R"((\D*)(\d+)%  \[[#-]+\](.*))");
    int bars = 0;
    for (const std::string& redraw : Redraws(Drawn(80))) {
        std::smatch match;
        if (!std::regex_match(redraw, match, withBar))
            continue;
        ++bars;
        EXPECT_EQ(match[3], "") << redraw;
    }
    EXPECT_GT(bars, 20);

    ConsoleDialog::Options options;
    options.liveOutput = true;
    options.columns = 40;
    std::FILE* out = std::tmpfile();
    ConsoleDialog dialog(options, out, stderr, stdin);
    dialog.AddMessage("Writing Boot to RAM");
    dialog.SetProgress(40);
    dialog.ReplaceLastMessage("Writing Boot to RAM");
    EXPECT_EQ(Redraws(TakeStreamText(out)).back(), "Writing Boot to RAM  [####-------]  40%");
}

// 16 KB of 64 KB in 2 s: 8 KB/s and 6 s left. The bar takes the room the figures leave;
// where room is short the rate goes first, then the time left, then the bytes, then the bar.
TEST(ConsoleDialog, TheBarFitsTheWidthWithBytesRateAndTimeLeft) {
    struct Case {
        int columns;
        std::string redraw;
    } cases[] = {
        {100, "Programming 25%  [###########----------------------------------]  16.0/64.0 KB  "
              "8.0 KB/s  0:06 left"},
        {60, "Programming 25%  [###------------]  16.0/64.0 KB  0:06 left"},
        {40, "Programming 25%  [#####---------------]"},
        {30, "Programming 25%  [##--------]"},
        {20, "Programming 25%"},
    };
    for (const Case& c : cases) {
        auto clock = std::chrono::steady_clock::time_point();
        ConsoleDialog::Options options;
        options.liveOutput = true;
        options.columns = c.columns;
        options.now = [&clock] { return clock; };
        std::FILE* out = std::tmpfile();
        ConsoleDialog dialog(options, out, stderr, stdin);
        dialog.AddMessage("Programming 0%");
        dialog.SetByteProgress(0, 65536);
        clock += std::chrono::seconds(2);
        dialog.SetByteProgress(16384, 65536);
        dialog.SetProgress(25);
        dialog.ReplaceLastMessage("Programming 25%");
        std::string redraw = Redraws(TakeStreamText(out)).back();
        EXPECT_EQ(redraw, c.redraw) << c.columns;
        EXPECT_LT(redraw.size(), static_cast<std::size_t>(c.columns));
    }
}

} // namespace
