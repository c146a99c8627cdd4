// Programs and verifies a 64 KB image over JTAG through the simulated target (the engine, the
// JTAG layer and the remote_bitbang driver) and prints the bytes per second of each; the
// verify's time is set against OpenOCD's dump_image of the same 64 KB from the same target,
// measured in the same run. The target has a typical board's timing, given here explicitly:
// every programmed word is polled until the flash has taken it, and every system-speed access
// waited for. Then the same program and verify, and a read of the 64 KB, through OpenOCD
// (its remote_bitbang adapter to the target) with the driver "openocd": OpenOCD's queue
// flushes and the TCK edges of each, and the time they imply on a high-speed USB adapter
// (0.125 ms a flush, 6 MHz TCK) and a full-speed one (1 ms, 1 MHz), beside OpenOCD's own
// dump_image of the 64 KB counted the same way. Last, OpenOCD's own best way of programming the
// same 64 KB on the same target, the reference to beat: its cfi driver's loader on the core
// from a work area, the data through DCC downloads, fast memory access, and its verify_image
// by a CRC on the core, counted the same way.
#include "bench/QuietDialog.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "hardware/Arm7FlashLoader.h"
#include "hardware/BitbangJtagDriver.h"
#include "hardware/OpenOcdJtagDriver.h"
#include "hardware/RemoteBitbangPortDriver.h"
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/OpenOcdRun.h"
#include "tests/hardware/OpenOcdTclServer.h"
#include "tests/hardware/SimTargetSession.h"
#include "tests/hardware/TckEdgeRelay.h"
#include "tests/sim/SimTargetOpenOcdConfig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kBytes = 0x10000;
constexpr int kRuns = 3;
const std::vector<std::string> kTiming = {"--program-edges", "100", "--halt-edges",   "4",
                                          "--access-edges",  "10",  "--mclk-per-tck", "8"};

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

// What one step cost a real adapter: OpenOCD's queue flushes and the TCK edges sent.
struct AdapterCost {
    long flushes = 0;
    long long edges = 0;
};

struct UsbAdapter {
    const char* name;
    double secondsPerFlush;
    double tckHz;
};
constexpr UsbAdapter kAdapters[] = {{"high-speed", 0.125e-3, 6e6}, {"full-speed", 1e-3, 1e6}};

double AdapterSeconds(const AdapterCost& cost, const UsbAdapter& adapter) {
    return static_cast<double>(cost.flushes) * adapter.secondsPerFlush +
           static_cast<double>(cost.edges) / adapter.tckHz;
}

void PrintCost(const char* step, const AdapterCost& cost) {
    std::printf("  %-20s %8ld flushes %10lld TCK edges", step, cost.flushes, cost.edges);
    for (const UsbAdapter& adapter : kAdapters)
        std::printf("  %s %7.2f s", adapter.name, AdapterSeconds(cost, adapter));
    std::printf("\n");
}

// Program, verify and read 64 KB with the engine on the driver "openocd"; false on a failure.
bool MeasureThroughOpenOcd(OpenOcdTclServer& server, TckEdgeRelay& relay,
                           OperationParameters parameters, const std::string& readFile,
                           AdapterCost costs[3]) {
    OpenOcdJtagDriver access(server.Address());
    CFlashProgrammerHciInterface engine([] { return std::string(); }, nullptr, &access);
    engine.jtagWorkArea = parameters.jtagWorkArea;
    if (!engine.OpenPort(MakePortSelection(PortType::Jtag, 0), ""))
        return false;
    const std::function<bool()> steps[3] = {[&] { return engine.ProgramHexFile(parameters); },
                                            [&] { return engine.VerifyHexFile(parameters); },
                                            [&] {
                                                OperationParameters reading = parameters;
                                                reading.hexFileName = readFile;
                                                return engine.ReadToHexFile(0, 0x10000, reading);
                                            }};
    bool ok = true;
    for (int i = 0; ok && i < 3; ++i) {
        long flushes = server.FlushCount();
        long long edges = relay.Edges();
        ok = steps[i]();
        engine.jtag->Flush();
        costs[i] = {server.FlushCount() - flushes, relay.Edges() - edges};
    }
    engine.ClosePort();
    return ok;
}

// OpenOCD's own dump_image of the 64 KB (an ARM7TDMI target, no fast memory access): its
// flushes from flush_count around it, its edges as a run with the dump less one without.
AdapterCost OpenOcdDumpCost(const std::string& folder, TckEdgeRelay& relay) {
    long long before = relay.Edges();
    RunOpenOcd(folder, relay.Address(), {"halt"});
    long long haltOnly = relay.Edges() - before;
    before = relay.Edges();
    std::string output = RunOpenOcd(folder, relay.Address(),
                                    {"halt", "set f [flush_count]",
                                     "dump_image " + folder + "/own-dump.bin 0 0x10000",
                                     "echo \"dump flushes [expr {[flush_count] - $f}]\""});
    AdapterCost cost{-1, relay.Edges() - before - haltOnly};
    std::size_t found = output.find("dump flushes ");
    if (found != std::string::npos)
        cost.flushes = std::stol(output.substr(found + 13));
    return cost;
}

// One OpenOCD run with the loader configuration: the wall time, edges and flushes of the
// commands after init and halt (a run with only those taken off), and what it printed.
struct LoaderRun {
    AdapterCost cost;
    double seconds = 0;
    std::string output;
};

LoaderRun RunWithLoaders(const std::string& folder, TckEdgeRelay& relay,
                         const std::string& command) {
    std::string config = folder + "/loaders.cfg";
    WriteSimTargetLoaderConfig(config, relay.Address(), 0x10000);
    auto run = [&](const std::string& commands, LoaderRun& result) {
        long long before = relay.Edges();
        auto start = std::chrono::steady_clock::now();
        result.output = CommandOutput("timeout 120 openocd -f " + config + " -c init -c halt" +
                                      commands + " -c shutdown 2>&1");
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.cost.edges = relay.Edges() - before;
    };
    LoaderRun bare, measured;
    run("", bare);
    run(" -c 'set f [flush_count]' -c '" + command +
            "' -c 'echo \"loader flushes [expr {[flush_count] - $f}]\"'",
        measured);
    measured.cost.edges -= bare.cost.edges;
    measured.seconds -= bare.seconds;
    std::size_t found = measured.output.find("loader flushes ");
    measured.cost.flushes =
        found == std::string::npos ? -1 : std::stol(measured.output.substr(found + 15));
    return measured;
}

constexpr JtagWorkArea kWorkArea{0x00800000, 0x10000};
// TCK per byte of a loader fed through the comms channel: a 38-bit scan with its 5 TAP moves
// per 32-bit word, about 10.5 per byte once the core's checksum replaces the read-back.
constexpr double kCommsFloor = 43.0 / 4;

// The engine's program and verify with the work area, on the remote_bitbang cable through
// the relay: the edges and the answers waited for of each.
bool MeasureLoaderOnCable(TckEdgeRelay& relay, const OperationParameters& parameters,
                          AdapterCost costs[2]) {
    BitbangJtagDriver access(std::make_unique<RemoteBitbangPortDriver>(relay.Address()));
    CFlashProgrammerHciInterface engine([] { return std::string(); }, nullptr, &access);
    engine.jtagWorkArea = parameters.jtagWorkArea;
    if (!engine.OpenPort(MakePortSelection(PortType::Jtag, 0), ""))
        return false;
    const std::function<bool()> steps[2] = {[&] { return engine.ProgramHexFile(parameters); },
                                            [&] { return engine.VerifyHexFile(parameters); }};
    bool ok = true;
    for (int i = 0; ok && i < 2; ++i) {
        long long edges = relay.Edges(), replies = relay.Replies();
        ok = steps[i]();
        engine.jtag->Flush();
        costs[i] = {static_cast<long>(relay.Replies() - replies), relay.Edges() - edges};
    }
    engine.ClosePort();
    return ok;
}

// Per byte programmed, and the time 1 MB takes on a parallel port (two port writes a TCK
// period and one read per round trip, 1 us each) and on the USB adapters.
void PrintPerByte(const char* name, const AdapterCost& cost) {
    double edges = static_cast<double>(cost.edges) / kBytes;
    double trips = static_cast<double>(cost.flushes) / kBytes;
    std::printf("  %-26s %7.1f TCK/byte %8.4f trips/byte  1 MB: parallel %6.1f s", name, edges,
                trips, (2 * edges + trips) * 1e-6 * 0x100000);
    for (const UsbAdapter& adapter :
         {kAdapters[0], UsbAdapter{"30 MHz", 0.125e-3, 30e6}, kAdapters[1]})
        std::printf("  %s %6.1f s", adapter.name,
                    (trips * adapter.secondsPerFlush + edges / adapter.tckHz) * 0x100000);
    std::printf("\n");
}

// OpenOCD's silent fallbacks to its slow paths.
bool RanOnTheCore(const std::string& output) {
    for (const char* fallback :
         {"DCC write failed", "error executing ARM crc algorithm", "not enough working area"})
        if (output.find(fallback) != std::string::npos)
            return false;
    return true;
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
    BitbangJtagDriver access(std::make_unique<RemoteBitbangPortDriver>(target.Address()));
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

    TckEdgeRelay relay(target.Address());
    AdapterCost costs[3];
    {
        OpenOcdTclServer server(dir.Path().string(), relay.Address());
        OperationParameters parameters;
        parameters.hexFileName = image;
        if (server.Address().empty() ||
            !MeasureThroughOpenOcd(server, relay, parameters, dir.File("read.hex"), costs)) {
            std::fprintf(stderr, "bench_jtag_program: through OpenOCD failed: %s\n",
                         dialog.last.c_str());
            return 1;
        }
    }
    if (CommandOutput("srec_cmp " + image + " -intel " + dir.File("read.hex") +
                      " -intel && echo same") != "same\n") {
        std::fputs("bench_jtag_program: the read through OpenOCD differs from the image\n", stderr);
        return 1;
    }
    AdapterCost dump = OpenOcdDumpCost(dir.Path().string(), relay);
    std::printf("\n64 KB through OpenOCD (driver \"openocd\", remote_bitbang adapter), and the "
                "time implied on a\nhigh-speed USB adapter (0.125 ms a flush, 6 MHz TCK) and a "
                "full-speed one (1 ms, 1 MHz):\n");
    PrintCost("program", costs[0]);
    PrintCost("verify", costs[1]);
    PrintCost("read", costs[2]);
    PrintCost("OpenOCD dump_image", dump);
    std::printf("  read flushes / OpenOCD dump_image flushes: %.2f (goal: at most 2)\n",
                static_cast<double>(costs[2].flushes) / static_cast<double>(dump.flushes));
    std::printf("  program on the high-speed adapter: %.2f s (goal: under 10 s)\n",
                AdapterSeconds(costs[0], kAdapters[0]));

    // The flash holds the image already, as for the engine's second and third runs: the same
    // bytes in memory order (the engine takes each 16-bit word of a HEX file high byte first).
    std::string binary = dir.File("image.bin");
    CommandOutput("srec_cat " + image + " -intel -byte-swap 2 -o " + binary + " -binary");
    LoaderRun write =
        RunWithLoaders(dir.Path().string(), relay, "flash write_image " + binary + " 0 bin");
    LoaderRun check =
        RunWithLoaders(dir.Path().string(), relay, "verify_image " + binary + " 0 bin");
    if (write.output.find("wrote 65536 bytes") == std::string::npos ||
        check.output.find("verified 65536 bytes") == std::string::npos ||
        !RanOnTheCore(write.output + check.output)) {
        std::fprintf(stderr, "bench_jtag_program: OpenOCD's loaders failed:\n%s%s",
                     write.output.c_str(), check.output.c_str());
        return 1;
    }
    std::printf("\nOpenOCD's best way, the reference: cfi loader on the core from a 64 KB work "
                "area, DCC downloads,\nfast memory access (target core at %s system clocks per "
                "TCK), wall time %.2f s + %.2f s:\n",
                kTiming[7].c_str(), write.seconds, check.seconds);
    PrintCost("flash write_image", write.cost);
    PrintCost("verify_image (CRC)", check.cost);
    std::printf("  engine program flushes / OpenOCD's loader flushes: %.2f\n",
                static_cast<double>(costs[0].flushes) / static_cast<double>(write.cost.flushes));

    OperationParameters loading;
    loading.hexFileName = image;
    loading.jtagWorkArea = kWorkArea;
    AdapterCost cable[2], throughOpenOcd[3];
    bool loaded = MeasureLoaderOnCable(relay, loading, cable);
    {
        OpenOcdTclServer server(dir.Path().string(), relay.Address());
        loaded =
            loaded && !server.Address().empty() &&
            MeasureThroughOpenOcd(server, relay, loading, dir.File("read.hex"), throughOpenOcd);
    }
    if (!loaded) {
        std::fprintf(stderr, "bench_jtag_program: the flash loader failed: %s\n",
                     dialog.last.c_str());
        return 1;
    }
    std::printf("\nCorvane's flash loader (work area 0x%.8x, %u bytes), program of 64 KB; trips "
                "are\nremote_bitbang answers or OpenOCD flushes; beside the host's own path and "
                "OpenOCD's best:\n",
                kWorkArea.address, kWorkArea.size);
    PrintPerByte("loader, remote_bitbang", cable[0]);
    PrintPerByte("loader, OpenOCD driver", throughOpenOcd[0]);
    PrintPerByte("host path, OpenOCD driver", costs[0]);
    PrintPerByte("OpenOCD flash write_image", write.cost);
    std::printf("and the verify of 64 KB:\n");
    PrintPerByte("core CRC, remote_bitbang", cable[1]);
    PrintPerByte("core CRC, OpenOCD driver", throughOpenOcd[1]);
    PrintPerByte("read-back, OpenOCD driver", costs[1]);
    PrintPerByte("OpenOCD verify_image", check.cost);
    std::printf("  comms-channel floor %.1f TCK/byte; loader / floor: %.2f (remote_bitbang), "
                "%.2f (OpenOCD driver); goal: at most 1.3\n",
                kCommsFloor, static_cast<double>(cable[0].edges) / kBytes / kCommsFloor,
                static_cast<double>(throughOpenOcd[0].edges) / kBytes / kCommsFloor);
    std::printf("  loader TCK / OpenOCD flash write_image TCK: %.2f\n",
                static_cast<double>(throughOpenOcd[0].edges) /
                    static_cast<double>(write.cost.edges));
    return 0;
}
