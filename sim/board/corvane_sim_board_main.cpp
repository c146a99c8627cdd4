// corvane-sim-board: a simulated HCI board on a pseudo-terminal.
#include "common/SafeFileWriter.h"
#include "sim/board/BoardLineLoop.h"
#include "sim/board/PseudoTerminal.h"
#include "sim/board/SimBoardCommandLine.h"
#include "sim/common/IntelHexDump.h"
#include "sim/common/SimStopSignals.h"

#include <climits>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stale link from an earlier run is replaced; anything else at the path is left alone.
bool MakeLink(const std::string& link, const std::string& target) {
    // lstat looks at the link itself, so one whose target is gone is still found and removed.
    // symlink fails on a path that is still taken, which is how a regular file there makes this
    // return false.
    struct stat info {};
    if (lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        unlink(link.c_str());
    return symlink(target.c_str(), link.c_str()) == 0;
}

void RemoveLink(const std::string& link, const std::string& target) {
    char pointsTo[PATH_MAX];
    // readlink adds no terminating zero, so the text is cut by the returned length. Comparing it
    // with this run's target spares a link that has since been pointed elsewhere.
    ssize_t n = readlink(link.c_str(), pointsTo, sizeof pointsTo - 1);
    if (n > 0 && std::string(pointsTo, static_cast<std::size_t>(n)) == target)
        unlink(link.c_str());
}

int Serve(const SimBoardOptions& options) {
    sigset_t waitMask = CatchStopSignals();
    PseudoTerminal line;
    std::string error;
    if (!line.Open(error)) {
        std::fprintf(stderr, "corvane-sim-board: %s\n", error.c_str());
        return 1;
    }
    if (!options.linkPath.empty() && !MakeLink(options.linkPath, line.PortPath())) {
        std::fprintf(stderr, "corvane-sim-board: cannot make the link %s\n",
                     options.linkPath.c_str());
        return 1;
    }
    // Printed after the link is made, so whoever waits for this line finds both names in place.
    // Without the flush, a piped stdout would hold the text back while the board is served.
    std::printf("%s\n", line.PortPath().c_str());
    std::fflush(stdout);

    // Paced bytes are due every 87 microseconds; the default timer slack of 50 would make each
    // answer late by that much.
    if (options.pace)
        prctl(PR_SET_TIMERSLACK, 1UL);
    SimulatedBoard board(options.board, SimClock::now);
    ServeBoardOnLine(board, line.BoardFd(), options.pace, options.board.faults.pieces,
                     stopRequested, waitMask);
    line.Close();
    // RemoveLink compares against PortPath, so Close has to leave that text unchanged or the link
    // would stay behind.
    if (!options.linkPath.empty())
        RemoveLink(options.linkPath, line.PortPath());
    if (!options.dumpPath.empty() &&
        !WriteFileSafely(options.dumpPath, IntelHexText(FlashImageBytes(board.Flash())))) {
        std::fprintf(stderr, "corvane-sim-board: cannot write %s\n", options.dumpPath.c_str());
        return 1;
    }
    return 0;
}

} // namespace

// Exits with 2 for a rejected command line and 1 when the terminal, the link or the dump fails.
// Help is tested first, so with both flags set only the usage is printed.
int main(int argc, char** argv) {
    SimBoardOptions options;
    std::string error;
    if (!ParseSimBoardCommandLine({argv + 1, argv + argc}, options, error)) {
        std::fprintf(stderr, "corvane-sim-board: %s\n%s", error.c_str(), SimBoardUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(SimBoardUsage(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("corvane-sim-board %s\n", TALVIX_VERSION);
        return 0;
    }
    return Serve(options);
}
