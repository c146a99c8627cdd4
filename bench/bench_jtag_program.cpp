// Programs and verifies a 64 KB image over JTAG through the simulated target (the engine, the
// JTAG layer and the remote_bitbang driver) and prints the bytes per second of each; the
// verify's time is set against OpenOCD's dump_image of the same 64 KB from the same target,
// measured in the same run. The target has a typical board's timing, given here explicitly:
// every programmed word is polled until the flash has taken it, and every system-speed access
// waited for.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "CTalvixPort.h"
#include "CommandOutput.h"
#include "OpenOcdRun.h"
#include "QuietDialog.h"
#include "RemoteBitbangPortDriver.h"
#include "SimTargetSession.h"
#include "TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kBytes = 0x10000;
constexpr int kRuns = 3;
const std::vector<std::string> kTiming = {"--program-edges", "100", "--halt-edges", "4",
                                          "--access-edges",  "10"};

// The best of a few runs: programming the same image again changes no bit, and the machine's
// scheduling noise only ever adds time.
double BestSeconds(const std::function<bool()>& step, bool& ok) {
    double best = 1e9;
    for (int run = 0; ok && run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        ok = step();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    TempDir dir;
    std::string image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x10000 -random -o " + image + " -intel");
    SimTargetProcess target(kTiming);
    if (target.Address().empty()) {
        std::fputs("bench_jtag_program: corvane-sim-target did not start\n", stderr);
        return 1;
    }
    QuietDialog dialog;
    CFlashProgrammerGuiInterface::Instance().SetDialog(&dialog);
    CTalvixPort access(std::make_unique<RemoteBitbangPortDriver>(target.Address()));
    double program = 0, verify = 0;
    bool ok = true;
    {
        CFlashProgrammerHciInterface engine([] { return std::string(); }, nullptr, &access);
        OperationParameters parameters;
        parameters.hexFileName = image;
        ok = engine.OpenPort(MakePortSelection(PortType::Jtag, 0), "");
        program = BestSeconds([&] { return engine.ProgramHexFile(parameters); }, ok);
        verify = BestSeconds([&] { return engine.VerifyHexFile(parameters); }, ok);
        engine.ClosePort();
    }
    if (!ok) {
        std::fprintf(stderr, "bench_jtag_program: failed: %s\n", dialog.last.c_str());
        return 1;
    }
    double openOcd = 1e9;
    for (int run = 0; run < kRuns; ++run)
        openOcd = std::min(openOcd, OpenOcdDumpSeconds(dir.Path().string(), target.Address(), 0,
                                                       0x10000, dir.File("dump.bin")));
    std::printf("64 KB over JTAG through the simulated target (remote_bitbang), best of %d,\n"
                "timing in TCK edges: word program %s, halt %s, system-speed access %s:\n",
                kRuns, kTiming[1].c_str(), kTiming[3].c_str(), kTiming[5].c_str());
    std::printf("  program             %7.3f s  %9.0f bytes/s\n", program, kBytes / program);
    std::printf("  verify              %7.3f s  %9.0f bytes/s\n", verify, kBytes / verify);
    std::printf("  OpenOCD dump_image  %7.3f s  %9.0f bytes/s\n", openOcd, kBytes / openOcd);
    std::printf("  verify time / OpenOCD read time: %.2f (goal: at most 1)\n", verify / openOcd);
    return 0;
}
