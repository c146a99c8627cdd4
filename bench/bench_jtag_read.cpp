// Reads 64 KB of the simulated target's flash through CARMJTAG::ReadWords over remote_bitbang
// and compares the time with OpenOCD's dump_image of the same 64 KB from the same target, in
// the same run. Both results must hold the same bytes.
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/OpenOcdRun.h"
#include "tests/hardware/SimTargetSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint32_t kBytes = 64 * 1024;
constexpr int kRuns = 3;

// Opens a new session for each call and fills words, whose size sets how much is read. Returns -1
// when the session does not open or the read fails, which no real duration can equal.
double CorvaneReadSeconds(const std::string& address, std::vector<std::uint32_t>& words) {
    JtagSession session(address);
    if (session.opened != 1)
        return -1;
    // The clock starts once the session is open, so connecting is not counted.
    auto begin = std::chrono::steady_clock::now();
    session.arm.ReadWords(0, words.data(), static_cast<int>(words.size()));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // A failed transfer is learned from the JTAG layer after the read, so the time is dropped in
    // that case.
    return session.jtag.Failed() ? -1 : seconds;
}

} // namespace

int main() {
    TempDir dir;
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x10000 -random -o " + image + " -intel");
    // The flash starts out holding the random image, so the comparison of bytes below has varied
    // data to work on.
    SimTargetProcess target({"--load-hex", image});
    if (target.Address().empty()) {
        std::fputs("bench_jtag_read: corvane-sim-target did not start\n", stderr);
        return 1;
    }
    // 65536 / 4 = 16384 words; each run overwrites them.
    std::vector<std::uint32_t> words(kBytes / 4);
    double corvane = 1e9, openOcd = 1e9;
    // Both readers take turns within a run, so a change in the machine's load tends to touch both.
    for (int run = 0; run < kRuns; ++run) {
        double seconds = CorvaneReadSeconds(target.Address(), words);
        if (seconds < 0) {
            std::fputs("bench_jtag_read: Corvane's read failed\n", stderr);
            return 1;
        }
        corvane = std::min(corvane, seconds);
        openOcd = std::min(openOcd, OpenOcdDumpSeconds(dir.Path().string(), target.Address(), 0,
                                                       kBytes, dir.File("dump.bin")));
    }
    std::string dumped = ReadWholeFile(dir.File("dump.bin"));
    // The size is checked first, so memcmp never reads past the end of a short dump. What is
    // compared is the last run's data, with the words as they lie in the host's memory.
    if (dumped.size() != kBytes || std::memcmp(dumped.data(), words.data(), kBytes) != 0) {
        std::fputs("bench_jtag_read: Corvane and OpenOCD read different bytes\n", stderr);
        return 1;
    }
    std::printf("64 KB of flash over remote_bitbang, best of %d runs:\n", kRuns);
    // 64 KB in 0.5 s prints as 128.0 KB/s.
    std::printf("  Corvane CARMJTAG::ReadWords  %7.3f s  %8.1f KB/s\n", corvane,
                kBytes / 1024.0 / corvane);
    std::printf("  OpenOCD dump_image           %7.3f s  %8.1f KB/s\n", openOcd,
                kBytes / 1024.0 / openOcd);
    std::printf("  time ratio Corvane / OpenOCD: %.2f (goal: at most 1)\n", corvane / openOcd);
    return 0;
}
