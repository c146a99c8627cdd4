/*
 * Turns the command line into options, loads the script if one is named, opens the port and then
 * serves clients until SIGINT or SIGTERM sets the flag that Run is given. A stage that fails
 * prints its reason on standard error: a bad command line ends with status 2, a failed script load
 * or port with 1.
 */
#include "sim/tracetarget/TargetOptions.h"
#include "sim/tracetarget/TraceTarget.h"

#include <csignal>
#include <cstdio>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// Without SA_RESTART, so that a blocked send or poll returns and the target ends.
void CatchStopSignals() {
    // The empty braces zero sa_flags, which is what leaves SA_RESTART out.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    TargetOptions options;
    std::string error;
    if (!ParseTargetOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "zelto-sim-target: %s\n%s", error.c_str(), TargetUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(TargetUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("zelto-sim-target %s\n", TALVIX_VERSION);
        return 0;
    }
    TraceLineSource source(options.lineLength);
    if (!options.scriptPath.empty() &&
        !source.LoadScript(options.scriptPath, options.loopScript, error)) {
        std::fprintf(stderr, "zelto-sim-target: %s\n", error.c_str());
        return 1;
    }
    // Line buffering brings each log line out at once, even when standard output is a file or a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TraceTarget target(options, std::move(source), stdout);
    if (!target.Listen(error)) {
        std::fprintf(stderr, "zelto-sim-target: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on port %d\n", target.Port());
    CatchStopSignals();
    target.Run(stopRequested);
    return 0;
}
