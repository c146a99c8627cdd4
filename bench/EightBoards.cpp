/*
 * Starts eight simulated boards as child processes, has a single corvane-cli process program them
 * together, and takes the result from the JSON report it writes. Start launches both kinds of
 * child. The boards are ended only after corvane-cli has been reaped and the CPU time read, and
 * the report is read before the folder that holds it is removed.
 */
#include "bench/EightBoards.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBoards = 8;
constexpr double kImageBytes = 0x10000;

// Forks and executes command[0] with its output discarded, and returns the pid at once; the caller
// has to reap it. A folder that cannot be entered or a program that cannot be executed shows up
// only as exit status 127.
pid_t Start(const std::vector<std::string>& command, const std::string& folder = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, STDOUT_FILENO);
        dup2(nothing, STDERR_FILENO);
        // Only the child changes its folder. Relative paths would then be resolved against it,
        // which is why the corvane-cli program and the image are passed as absolute paths.
        if (!folder.empty() && chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// User plus system time: 1.5 s of user and 0.25 s of system time give 1.75.
double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

bool BenchEightBoards(const std::string& boardProgram, const std::string& cliProgram,
                      const std::string& resources, const std::string& image, double lineLimit) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_eight_boards";
    // A board entry left by an earlier run would end the wait below before the new board is ready.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<pid_t> boards;
    for (int n = 0; n < kBoards; ++n)
        boards.push_back(
            Start({boardProgram, "--family", "4", "--major", "2", "--minor", "1", "--erase-time-ms",
                   "300", "--pace", "--link", (dir / ("board" + std::to_string(n))).string()}));
    // Waits up to 50 times 0.1 s, so 5 s, for each board's link to appear, then goes on
    // regardless.
    for (int n = 0; n < kBoards; ++n)
        for (int i = 0; i < 50 && !std::filesystem::exists(dir / ("board" + std::to_string(n)));
             ++i)
            usleep(100000);
    std::string report = (dir / "report.jsonl").string();
    rusage before{};
    // RUSAGE_CHILDREN sums up children already waited for, including those of earlier benchmarks,
    // so only the difference of two readings belongs to this run.
    getrusage(RUSAGE_CHILDREN, &before);
    std::fflush(stdout);
    pid_t cli =
        Start({std::filesystem::absolute(cliProgram).string(), "--ports", (dir / "board*").string(),
               "--type", "16-bit NOR flash, 1 MB (16 sectors of 64 KB)", "--sequence",
               "Erase chip, program and verify", "--hex", std::filesystem::absolute(image).string(),
               "--yes", "--report", report},
              resources);
    int status = 0;
    waitpid(cli, &status, 0);
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after); // the boards are not reaped yet: corvane-cli's runs only
    for (pid_t board : boards) {
        kill(board, SIGTERM);
        waitpid(board, nullptr, 0);
    }
    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove_all(dir);

    // Each board's programming phase; they overlap, so their rates add up.
    static const std::regex kProgramming(R"("name":"Programming","seconds":([0-9.e+-]+))");
    // The regex iterators point into this string, so it has to outlive the loop.
    std::string all = text.str();
    double combined = 0;
    int counted = 0;
    // A phase of 10 s adds 65536 / 10 = 6553.6 bytes/s; eight of them make about 52429.
    for (std::sregex_iterator it(all.begin(), all.end(), kProgramming), end; it != end; ++it) {
        combined += kImageBytes / std::stod((*it)[1]);
        ++counted;
    }
    // Exit status 0 is not enough: the report must also hold exactly one programming phase per
    // board, or the sum would not compare with eight line limits.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || counted != kBoards) {
        std::fprintf(stderr, "eight boards: corvane-cli ended with %d, %d programming phases\n",
                     WEXITSTATUS(status), counted);
        return false;
    }
    std::printf("\n%d paced boards at once, each in a corvane-cli run of its own:\n", kBoards);
    std::printf("combined payload rate:         %.0f bytes/s\n", combined);
    std::printf("%d times the line limit:        %.0f bytes/s\n", kBoards, kBoards * lineLimit);
    std::printf("ratio: %.3f of the limit (goal: at least 0.95)\n",
                combined / (kBoards * lineLimit));
    std::printf("CPU time per board (erase, program and verify): %.2f s\n",
                (CpuSeconds(after) - CpuSeconds(before)) / kBoards);
    return true;
}
