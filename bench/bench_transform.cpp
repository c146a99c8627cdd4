// Times trellon-cli turning a large script into the single-array form against xxd -i on the
// same packet bytes, both as whole processes in the same run, and prints the ratio; then the
// most memory each held, against the script's size (the text is about seven times as large).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the shortest of the runs, since other work on the machine can only lengthen one. A
// command that ends with a non-zero status stops the whole bench, so no ratio is ever printed from
// a failed run.
double BestSeconds(const std::string& command, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "failed: %s\n", command.c_str());
            std::exit(1);
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

// The most memory the command held at once, in MB.
double PeakMegabytes(const std::string& command) {
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void MakeInputs(const std::string& script, const std::string& payload, std::size_t bytes) {
    std::ofstream bts(script, std::ios::binary);
    std::ofstream bin(payload, std::ios::binary);
    std::string header = "BTSB" + std::string(28, '\0');
    bts << header;
    // The fixed seed gives the same packet bytes on every run of the bench, so its figures can be
    // compared.
    std::mt19937 random(1);
    // Whole packets only, so the size is rounded up: 8 MB is 8388608 bytes, which takes 32897
    // packets or 8388735 bytes.
    for (std::size_t written = 0; written < bytes;) {
        std::string packet(255, '\0');
        for (char& c : packet)
            c = static_cast<char>(random());
        packet[0] = 1;
        // The length 255 is the largest that fits the single byte given to it here; a longer
        // packet would be cut by the cast. This head goes to the script alone, which keeps the
        // payload pure packet bytes.
        char head[4] = {1, 0, static_cast<char>(packet.size()), 0};
        bts.write(head, 4);
        bts << packet;
        bin << packet;
        written += packet.size();
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_transform PATH/TO/trellon-cli [MEGABYTES]\n");
        return 2;
    }
    std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8;
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_transform";
    std::filesystem::create_directories(dir);
    std::string script = (dir / "big.bts").string();
    std::string payload = (dir / "big.bin").string();
    MakeInputs(script, payload, megabytes << 20);

    double trellon =
        BestSeconds(std::string(argv[1]) + " --form single " + script + " >/dev/null", 5);
    double xxd = BestSeconds("xxd -i " + payload + " >/dev/null", 5);
    std::printf("payload: %zu MB of packet bytes in 255-byte records\n", megabytes);
    std::printf("trellon-cli --form single: %.3f s\n", trellon);
    std::printf("xxd -i:                    %.3f s\n", xxd);
    std::printf("trellon-cli is %.2f times as fast as xxd -i (goal: at least 3)\n", xxd / trellon);
    double toOutput =
        PeakMegabytes(std::string(argv[1]) + " --form single " + script + " >/dev/null");
    double toFile = PeakMegabytes(std::string(argv[1]) + " --form single -o " +
                                  (dir / "big.c").string() + " " + script);
    double xxdPeak = PeakMegabytes("xxd -i " + payload + " >/dev/null");
    std::printf("peak memory: trellon-cli %.1f MB (with -o %.1f MB), xxd -i %.1f MB\n", toOutput,
                toFile, xxdPeak);
    std::printf("trellon-cli's peak against the script's size: %.2f (with -o %.2f; goal: below 1, "
                "the text being about 7)\n",
                toOutput / static_cast<double>(megabytes), toFile / static_cast<double>(megabytes));
    std::filesystem::remove_all(dir);
    return 0;
}
