// The trace link under load for a minute: zelto-sim-target sends as fast as it can into
// zelto-logger --headless, cuts a frame in half and closes the connection three times (the
// logger reconnects by itself), and the logger gets a Ctrl-C at the end. Every line the logger
// prints is checked against the line the target generated with its number, so that what was
// lost, garbled or repeated shows, apart from the three lines cut by the target. Printed
// against their limits: lines lost (goal 0), the logger's memory over the run (goal: flat) and
// the time from Ctrl-C to its exit (goal: below one second).
#include "bench/BenchProcess.h"

#include "sim/tracetarget/TraceLineSource.h"
#include "traceaddin/ModuleNames.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DefaultSeconds = 60;
constexpr int Cuts = 3;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_trace_soak: %s\n", why.c_str());
    std::exit(1);
}

pid_t Spawn(const std::vector<std::string>& command, int outputFd, const std::string& output,
            const std::string& errors) {
    pid_t child = SpawnProgram(command, outputFd, output, errors);
    if (child < 0)
        Fail("cannot start " + command[0]);
    return child;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string WaitFor(const std::string& path, const std::string& text) {
    for (int i = 0; i < 1000; ++i) {
        std::string content = FileContents(path);
        if (content.find(text) != std::string::npos)
            return content;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Fail("waited in vain for \"" + text + "\" in " + path);
}

// The resident memory of a process now, in MB.
double ResidentMegabytes(pid_t pid) {
    std::string status = FileContents("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atof(status.c_str() + at + 6) / 1024;
}

// Checks the logger's lines as they arrive: "LEVEL\tMODULE\tTEXT", each the generated line of
// the number in its text, the numbers rising. A number left out is a lost line.
class LineChecker {
  public:
    void Feed(std::string_view line) {
        std::size_t tab = line.find('\t');
        if (tab != std::string_view::npos && line.substr(0, tab) == "10")
            return; // the add-in's "Hello"
        ++received_;
        std::size_t digit = line.find_first_of("0123456789", line.rfind('\t') + 1);
        if (tab == std::string_view::npos || digit == std::string_view::npos) {
            ++garbled_;
            return;
        }
        unsigned long number = std::strtoul(line.data() + digit, nullptr, 10);
        if (number < next_) {
            ++garbled_;
            return;
        }
        missing_ += number - next_;
        SourceLine expected;
        while (next_ <= number && source_.Next(expected))
            ++next_;
        std::string module =
            expected.severity <= 6 ? ModuleNames[static_cast<std::size_t>(expected.module)] : "";
        if (line != std::to_string(expected.severity) + '\t' + module + '\t' + expected.text)
            ++garbled_;
    }
    unsigned long Received() const { return received_; }
    unsigned long Missing() const { return missing_; }
    unsigned long Garbled() const { return garbled_; }

  private:
    TraceLineSource source_;
    unsigned long next_ = 0;
    unsigned long received_ = 0;
    unsigned long missing_ = 0;
    unsigned long garbled_ = 0;
};

void ReadLines(int fd, LineChecker& checker) {
    std::vector<char> buffer(1 << 20);
    std::size_t kept = 0;
    ssize_t got = 0;
    while ((got = read(fd, buffer.data() + kept, buffer.size() - kept)) > 0) {
        std::size_t size = kept + static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (std::size_t end; (end = std::string_view(buffer.data(), size).find('\n', start)) !=
                              std::string_view::npos;
             start = end + 1)
            checker.Feed(std::string_view(buffer.data() + start, end - start));
        kept = size - start;
        std::memmove(buffer.data(), buffer.data() + start, kept);
    }
}

// The settings with every severity on and Auto Reconnect, and the add-in registered, all in
// the run's folder.
void PrepareStore(const std::string& folder, const std::string& logger,
                  const std::string& library) {
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    std::filesystem::create_directories(folder + "/Talvix");
    std::ofstream(folder + "/Talvix/libzeltotrace.conf")
        << "[Zelto%20IP]\nSeverity%20Table=11111111111\nReconnect=1\n";
    pid_t child =
        Spawn({logger, "--register", library, "--list"}, -1, "/dev/null", folder + "/register.err");
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("cannot register " + library);
}

unsigned long SentLines(const std::string& log) {
    unsigned long total = 0;
    for (std::size_t at = log.find("client done: "); at != std::string::npos;
         at = log.find("client done: ", at + 1))
        total += std::strtoul(log.c_str() + at + 13, nullptr, 10);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: bench_trace_soak PATH/TO/zelto-logger PATH/TO/zelto-sim-target "
                     "PATH/TO/libzeltotrace.so [SECONDS]\n");
        return 2;
    }
    int seconds = argc == 5 ? std::atoi(argv[4]) : DefaultSeconds;
    if (seconds < 8)
        Fail("a run takes at least 8 seconds");
    char folderName[] = "/tmp/bench_trace_soak.XXXXXX";
    if (!mkdtemp(folderName))
        Fail("cannot make a temporary folder");
    std::string folder = folderName;
    std::string library = std::filesystem::absolute(argv[3]).string();
    PrepareStore(folder, argv[1], library);

    // A cut each quarter of the run, after which the logger's reconnect takes 2 s: the fourth
    // connection would be cut only after the end.
    std::string targetLog = folder + "/target.log";
    pid_t target =
        Spawn({argv[2], "--rate", "0", "--statistics-ms", "0", "--fault", "close-mid-frame",
               "--fault-after-ms", std::to_string(seconds * 1000 / (Cuts + 1))},
              -1, targetLog, folder + "/target.err");
    std::string log = WaitFor(targetLog, "listening on port ");
    std::string port = std::to_string(std::atoi(log.c_str() + log.find("port ") + 5));

    int lines[2];
    if (pipe2(lines, O_CLOEXEC) != 0)
        Fail("cannot make a pipe");
    std::string loggerErrors = folder + "/logger.err";
    Clock::time_point start = Clock::now();
    pid_t logger =
        Spawn({argv[1], "--headless", "--open", "127.0.0.1:" + port}, lines[1], "", loggerErrors);
    close(lines[1]);
    LineChecker checker;
    std::thread reader([&] { ReadLines(lines[0], checker); });

    std::vector<double> resident;
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        resident.push_back(ResidentMegabytes(logger));
    }
    Clock::time_point stop = Clock::now();
    kill(logger, SIGINT);
    int status = 0;
    rusage usage{};
    wait4(logger, &status, 0, &usage);
    double exitMs = std::chrono::duration<double, std::milli>(Clock::now() - stop).count();
    reader.join();
    close(lines[0]);
    // The target's account of the last connection, once it has seen the logger go.
    for (int i = 0; i < 1000 && Count(FileContents(targetLog), "client done: ") <
                                    Count(FileContents(targetLog), "client connected");
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(target, SIGTERM);
    waitpid(target, nullptr, 0);

    log = FileContents(targetLog);
    std::size_t cuts = Count(log, "closing in the middle of a frame");
    unsigned long sent = SentLines(log);
    unsigned long lost = checker.Missing() - std::min<unsigned long>(checker.Missing(), cuts);
    double first = resident.size() > 5 ? resident[4] : resident.front();
    double peak = static_cast<double>(usage.ru_maxrss) / 1024;
    std::printf("soak: %d s of zelto-sim-target at full speed into zelto-logger --headless, the "
                "target cutting a frame and closing %zu times, Ctrl-C at the end\n",
                seconds, cuts);
    std::printf("  lines sent by the target:        %lu\n", sent);
    std::printf("  lines received by the logger:    %lu (%.2f M lines/s over the run)\n",
                checker.Received(), static_cast<double>(checker.Received()) / seconds / 1e6);
    std::printf("  reconnects after the cuts:       %zu\n",
                Count(FileContents(loggerErrors), "the trace link is up again"));
    std::printf("  lines lost outside cut frames:   %lu (goal: 0)\n", lost);
    std::printf("  lines garbled or out of order:   %lu (goal: 0)\n", checker.Garbled());
    std::printf("  lines on the way at Ctrl-C:      %lu (sent, not yet read when it came)\n",
                sent > checker.Received() + lost ? sent - checker.Received() - lost : 0);
    std::printf("  logger memory: %.1f MB resident after 5 s, %.1f MB at the end, peak %.1f MB; "
                "ratio peak/after 5 s %.2f (goal: flat, 1.0)\n",
                first, resident.back(), peak, peak / first);
    std::printf("  Ctrl-C to exit: %.0f ms, exit status %d; ratio to the 1 s limit %.2f (goal: "
                "below 1)\n",
                exitMs, WIFEXITED(status) ? WEXITSTATUS(status) : -1, exitMs / 1000);
    std::filesystem::remove_all(folder);
    return 0;
}
