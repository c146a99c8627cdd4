// Times hex-decode (LoadImage and every NextBlock) against objcopy -I ihex -O binary on the same
// srec_cat-made Intel HEX file of about 9.9 MB, both as whole processes in the same run, checks
// that both give the same bytes, and prints the ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

void RunOrDie(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Starts the program itself, without a shell in between, and waits for it.
void SpawnOrDie(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command[0].c_str());
        std::exit(1);
    }
}

double BestSeconds(const std::vector<std::string>& command, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        SpawnOrDie(command);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_hex PATH/TO/hex-decode\n");
        return 2;
    }
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_hex";
    std::filesystem::create_directories(dir);
    std::string hex = (dir / "image.hex").string();
    std::string ours = (dir / "hex-decode.bin").string();
    std::string theirs = (dir / "objcopy.bin").string();
    // 32-byte records with CR LF: 4 MB of data make about 9.9 MB of text.
    RunOrDie("srec_cat -generate 0 0x3F0000 -random -o " + hex + " -intel -obs=32 -CRLF");

    double decode = BestSeconds({argv[1], hex, ours}, 7);
    double objcopy = BestSeconds({"objcopy", "-I", "ihex", "-O", "binary", hex, theirs}, 7);
    if (Contents(ours) != Contents(theirs)) {
        std::fprintf(stderr, "hex-decode and objcopy disagree\n");
        return 1;
    }
    std::printf("image: %.1f MB of Intel HEX text\n",
                static_cast<double>(std::filesystem::file_size(hex)) / 1e6);
    std::printf("hex-decode:                 %.3f s\n", decode);
    std::printf("objcopy -I ihex -O binary:  %.3f s\n", objcopy);
    std::printf("hex-decode is %.2f times as fast as objcopy (goal: at least 4)\n",
                objcopy / decode);
    std::filesystem::remove_all(dir);
    return 0;
}
