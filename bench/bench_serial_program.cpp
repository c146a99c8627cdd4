// Programs a 64 KB image into the simulated board paced at 115200 baud and compares the payload
// rate with what the line allows for 200-byte blocks: each block is a 210-byte command and a
// 7-byte answer, every byte 10 bits on the line.
#include "bench/EightBoards.h"
#include "bench/QuietDialog.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/OperationParameters.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kLineBitsPerSecond = 115200;
constexpr double kBlockBytes = 200;
constexpr double kCommandBytes = 4 + 4 + 1 + kBlockBytes + 1;
constexpr double kAnswerBytes = 3 + 4;
constexpr int kRuns = 3;

// The board's first output line is its terminal's path.
std::string StartBoard(const std::string& boardProgram, pid_t& pid) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(boardProgram.c_str(), boardProgram.c_str(), "--family", "31", "--pace", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string path;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        path += c;
    close(out[0]);
    return path;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_serial_program PATH/TO/corvane-sim-board "
                             "[PATH/TO/corvane-cli RESOURCES-FOLDER]\n");
        return 2;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_serial_program";
    std::filesystem::create_directories(dir);
    std::string image = (dir / "image.hex").string();
    std::string make = "srec_cat -generate 0 0x10000 -random -o " + image + " -intel";
    if (std::system(make.c_str()) != 0)
        return 1;

    pid_t board = -1;
    std::string port = StartBoard(argv[1], board);
    QuietDialog dialog;
    CFlashProgrammerGuiInterface::Instance().SetDialog(&dialog);
    CFlashProgrammerHciInterface engine([] { return std::string(); });
    OperationParameters parameters;
    parameters.hexFileName = image;
    bool ok = engine.OpenPort(MakePortSelection(PortType::Serial, 0), port);
    // The best of a few runs: the same image programmed again changes no bit, and the machine's
    // scheduling noise only ever adds time.
    double best = 1e9;
    for (int run = 0; ok && run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        ok = engine.ProgramHexFile(parameters);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    engine.ClosePort();
    kill(board, SIGTERM);
    waitpid(board, nullptr, 0);
    if (!ok) {
        std::filesystem::remove_all(dir);
        std::fprintf(stderr, "programming failed: %s\n", dialog.last.c_str());
        return 1;
    }

    double payloadRate = 0x10000 / best;
    double lineLimit = kBlockBytes / ((kCommandBytes + kAnswerBytes) * 10 / kLineBitsPerSecond);
    std::printf("programmed 64 KB in %.2f s through the paced board (best of %d)\n", best, kRuns);
    std::printf("payload rate:                  %.0f bytes/s\n", payloadRate);
    std::printf("line limit for 200-byte blocks: %.0f bytes/s\n", lineLimit);
    std::printf("ratio: %.3f of the limit (goal: at least 0.98)\n", payloadRate / lineLimit);
    bool eight = argc < 4 || BenchEightBoards(argv[1], argv[2], argv[3], image, lineLimit);
    std::filesystem::remove_all(dir);
    return eight ? 0 : 1;
}
