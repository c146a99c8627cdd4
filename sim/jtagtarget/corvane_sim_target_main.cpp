// corvane-sim-target: a simulated ARM7TDMI board behind its JTAG TAP, over remote_bitbang.
#include "common/SafeFileWriter.h"
#include "sim/common/IntelHexDump.h"
#include "sim/common/IntelHexLoad.h"
#include "sim/common/SimStopSignals.h"
#include "sim/jtagtarget/SimTargetCommandLine.h"
#include "sim/jtagtarget/SimulatedTarget.h"
#include "sim/jtagtarget/TargetServer.h"

#include <cstdio>
#include <memory>

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so running without a bus log never
// reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

int Fail(const std::string& message) {
    std::fprintf(stderr, "corvane-sim-target: %s\n", message.c_str());
    return 1;
}

// Runs one session from set-up to the final flash dump and returns the exit code. Set-up failures
// return before the address line is printed, so a client that sees that line can connect. The bus
// log is declared before the bus that writes to it and so is closed after the bus is gone.
int Serve(const SimTargetOptions& options) {
    sigset_t waitMask = CatchStopSignals();
    std::unique_ptr<std::FILE, FileCloser> busLog;
    if (!options.busLog.empty()) {
        busLog.reset(std::fopen(options.busLog.c_str(), "w"));
        if (!busLog)
            return Fail("cannot write the bus log " + options.busLog);
    }
    // The flash's ticks are system clock cycles, or TCK edges when the core is clocked by TCK.
    std::uint64_t ticksPerEdge = options.mclkPerTck > 0 ? options.mclkPerTck : 1;
    // In board time (TCK time, or system clock time for --erase-us) the flash's clock is its
    // own tick count, known once it exists.
    std::uint64_t ticksPerSecond = options.eraseUs > 0 ? options.mclkHz
                                   : options.tckHz > 0 ? options.tckHz * ticksPerEdge
                                                       : 0;
    // The flash needs its clock when constructed, yet that clock counts the flash's own ticks. The
    // lambda therefore captures this pointer by reference and reports time 0 until it is set; the
    // pointer must live as long as the flash uses the clock.
    const NorFlash* tickSource = nullptr;
    SimNow now = SimClock::now;
    if (ticksPerSecond > 0)
        now = [&tickSource, ticksPerSecond] {
            // At 48 MHz, 48000 ticks read as 1 ms.
            std::uint64_t ticks = tickSource ? tickSource->Ticks() : 0;
            return SimClock::time_point(
                std::chrono::nanoseconds(ticks * 1000000000ull / ticksPerSecond));
        };
    std::chrono::microseconds eraseTime = options.eraseUs > 0
                                              ? std::chrono::microseconds(options.eraseUs)
                                              : std::chrono::milliseconds(options.eraseMs);
    FlashGeometry geometry = UniformFlashGeometry(options.flashSize, options.sectorSize);
    NorFlash flash(geometry, eraseTime, now, FlashWiring::TwoX8, options.faults.eraseFails);
    // Each x8 chip holds half of every sector.
    FlashGeometry chipGeometry = geometry;
    // A 64 KiB sector on the 16-bit bus is 32 KiB in each of the two chips, and the identity
    // describes one chip.
    for (std::uint32_t& sector : chipGeometry.sectorSizes)
        sector /= 2;
    flash.SetIdentity(X8ChipIdentity(chipGeometry));
    tickSource = &flash;
    // With programUs 10 at 48 MHz a word takes 480 ticks; with the default 100 edges at 8 cycles
    // each it takes 800. Multiplying before dividing keeps clock rates that are not whole
    // megahertz exact.
    flash.SetProgramTicks(options.programUs > 0
                              ? std::uint64_t{options.programUs} * options.mclkHz / 1000000
                              : options.programEdges * ticksPerEdge);
    std::string error;
    if (!options.loadHex.empty() && !LoadIntelHexIntoFlash(options.loadHex, flash, error))
        return Fail(error);
    TargetListener listener;
    bool listening = options.unixPath.empty() ? listener.OpenTcp(options.port, error)
                                              : listener.OpenUnix(options.unixPath, error);
    if (!listening)
        return Fail(error);
    TargetBus bus(flash, busLog.get(), options.mapAll);
    SimulatedTarget target(bus, options.idCode,
                           {options.thumb, options.faults.noDebugReentry, options.faults.neverHalts,
                            static_cast<std::uint32_t>(options.haltEdges),
                            static_cast<std::uint32_t>(options.accessEdges),
                            static_cast<unsigned>(options.mclkPerTck),
                            static_cast<unsigned>(options.flashWaitStates)});
    std::printf("remote_bitbang %s\n", listener.Address().c_str());
    // Output to a pipe is buffered, so without the flush a parent process waiting for the address
    // would not see it while the target serves.
    std::fflush(stdout);

    ServeTarget(listener, target, options.faults.tdoStuck, options.faults.dropAfter, stopRequested,
                waitMask);
    // Runs after the last client has gone, so the dump holds the loaded image with the changes
    // clients made.
    if (!options.dumpHex.empty() &&
        !WriteFileSafely(options.dumpHex, IntelHexText(FlashImageBytes(flash))))
        return Fail("cannot write " + options.dumpHex);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    SimTargetOptions options;
    std::string error;
    // Help and version are looked at only after a successful parse, so a usage error wins over
    // them. It exits with 2, while failures in Serve exit with 1.
    if (!ParseSimTargetCommandLine({argv + 1, argv + argc}, options, error)) {
        std::fprintf(stderr, "corvane-sim-target: %s\n%s", error.c_str(), SimTargetUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(SimTargetUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("corvane-sim-target %s\n", TALVIX_VERSION);
        return 0;
    }
    return Serve(options);
}
