// The headless host's line output: whole lines from many threads, each thread's lines in
// order, cause before effect across threads, lines longer than a thread's buffer, a failing
// output, and the lines of a quiet or ended thread at Flush.
#include "logger/LineOutput.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A file to write the lines to, and its lines.
class OutputFile {
  public:
    OutputFile() : fd_(open(dir_.File("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)) {}
    ~OutputFile() { close(fd_); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    int Fd() const { return fd_; }
    std::vector<std::string> Lines() const {
        std::istringstream in(ReadWholeFile(dir_.File("out.txt")));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

  private:
    TempDir dir_;
    int fd_;
};

// Calls Flush over and over until told to stop, as a timer would, only faster.
class Flusher {
  public:
    explicit Flusher(LineOutput& output)
        : thread_([this, &output] {
              while (!stop_.load())
                  output.Flush();
          }) {}
    ~Flusher() {
        stop_ = true;
        thread_.join();
    }
    Flusher(const Flusher&) = delete;
    Flusher& operator=(const Flusher&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(LineOutput, LinesFromManyThreadsArriveWholeAndEachThreadsInOrder) {
    constexpr int Threads = 4;
    constexpr int LinesPerThread = 60000; // several times a thread's buffer
    OutputFile file;
    {
        LineOutput output(file.Fd());
        Flusher flusher(output);
        std::vector<std::thread> writers;
        for (int t = 0; t < Threads; ++t)
            writers.emplace_back([&output, t] {
                const std::string module = "thread " + std::to_string(t);
                for (int n = 0; n < LinesPerThread; ++n)
                    output.Write(t + 1, module, "line " + std::to_string(n));
            });
        for (std::thread& writer : writers)
            writer.join();
    }
    std::map<int, int> next;
    for (const std::string& line : file.Lines()) {
        int level = 0, thread = 0, n = 0;
        char end = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d\tthread %d\tline %d%c", &level, &thread, &n, &end),
                  3)
            << line;
        ASSERT_EQ(level, thread + 1) << line;
        ASSERT_EQ(n, next[thread]++) << line;
    }
    for (int t = 0; t < Threads; ++t)
        EXPECT_EQ(next[t], LinesPerThread) << t;
}

// Two threads take turns, each line written after the other thread's last: the file must show
// them in turn however the flushes fall.
TEST(LineOutput, ALineWrittenAfterAnotherThreadsLineComesAfterIt) {
    constexpr int Turns = 20000;
    OutputFile file;
    {
        LineOutput output(file.Fd());
        Flusher flusher(output);
        std::atomic<int> turn{0};
        auto player = [&](int me) {
            for (int n = me; n < 2 * Turns; n += 2) {
                while (turn.load() != n)
                    std::this_thread::yield();
                output.Write(1, "", std::to_string(n));
                turn.store(n + 1);
            }
        };
        std::thread first(player, 0), second(player, 1);
        first.join();
        second.join();
    }
    std::vector<std::string> lines = file.Lines();
    ASSERT_EQ(lines.size(), 2u * Turns);
    for (int n = 0; n < 2 * Turns; ++n)
        ASSERT_EQ(lines[static_cast<std::size_t>(n)], "1\t\t" + std::to_string(n));
}

TEST(LineOutput, ALineLongerThanTheBufferKeepsItsPlace) {
    OutputFile file;
    const std::string longText(300 * 1024, 'x');
    {
        LineOutput output(file.Fd());
        output.Write(1, "m", "before");
        output.Write(2, "m", longText);
        output.Write(3, "m", "after");
    }
    EXPECT_EQ(file.Lines(),
              (std::vector<std::string>{"1\tm\tbefore", "2\tm\t" + longText, "3\tm\tafter"}));
}

// Whatever a target's text holds, each event stays one line of three fields, safe for a
// terminal, and every character can be read back.
TEST(LineOutput, EachEventIsOneLineOfThreeFieldsWhateverItsText) {
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"a\tb", "a\\tb"},
        {"two\nlines\r", "two\\nlines\\r"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {"back\\slash \\t", "back\\\\slash \\\\t"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x7f\x01", "\\x7f\\x01"},
        {"\xc2\x9b"
         "2J",
         "\\x9b2J"}, // U+009B, a terminal's one-byte escape
        {"caf\xc3\xa9 \xc2\xa0\xc2\xbf", "caf\xc3\xa9 \xc2\xa0\xc2\xbf"},
    };
    OutputFile file;
    {
        LineOutput output(file.Fd());
        for (const Case& c : cases)
            output.Write(2, "RX\tData", c.text);
    }
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back("2\tRX\\tData\t" + c.written);
    EXPECT_EQ(file.Lines(), expected);
}

TEST(LineOutput, LinesOfAQuietThreadAndOfAnEndedOneAppearAtFlush) {
    OutputFile file;
    LineOutput output(file.Fd());
    std::atomic<bool> written{false}, release{false};
    std::thread quiet([&] {
        output.Write(1, "", "quiet");
        written = true;
        while (!release.load())
            std::this_thread::yield();
    });
    while (!written.load())
        std::this_thread::yield();
    ASSERT_TRUE(output.Flush());
    EXPECT_EQ(file.Lines(), std::vector<std::string>{"1\t\tquiet"});

    std::thread([&] { output.Write(2, "", "ended"); }).join();
    ASSERT_TRUE(output.Flush());
    EXPECT_EQ(file.Lines(), (std::vector<std::string>{"1\t\tquiet", "2\t\tended"}));
    release = true;
    quiet.join();
}

// --time-format: the delta in front of the text form, the first line's 0.
TEST(LineOutput, TheTimeSinceTheFirstOrThePreviousLineLeadsTheTextForm) {
    for (TimeShown mode : {TimeShown::SinceFirst, TimeShown::SincePrevious}) {
        OutputFile file;
        {
            LineOutput output(file.Fd(), {LineForm::Text, true, {}, mode});
            output.Write(1, "m", "first");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            output.Write(2, "m", "second");
        }
        std::vector<std::string> lines = file.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "+0.000\t1\tm\tfirst");
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\+\d+\.\d{3}\t2\tm\tsecond)")))
            << lines[1];
        EXPECT_GE(std::stod(lines[1].substr(1)), 0.02) << lines[1];
    }
}

TEST(LineOutput, AFailedOutputIsReportedAndWritersGoOn) {
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        LineOutput output(full);
        for (int n = 0; n < 100000; ++n) // far more than a buffer: writing must not stop
            output.Write(1, "module", "a line that goes nowhere " + std::to_string(n));
        EXPECT_FALSE(output.Flush());
        EXPECT_EQ(output.Error(), ENOSPC);
    }
    close(full);
}

} // namespace
