#pragma once

#include "tests/common/TempDir.h"
#include "tests/sim/SimBoardProcess.h"
#include "tests/ui/CliProcess.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kBoardFlashType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";

// A simulated board of family 4 with a flash dump on exit, given the faults and board options
// (an erase time of 300 ms unless they name one), the folder of the session and a 64 KB random
// image.
class BoardSession {
  public:
    explicit BoardSession(const std::vector<std::string>& faults,
                          std::vector<std::string> options = {});

    // corvane-cli's arguments for a sequence, with its HCI log in the folder.
    std::vector<std::string> Arguments(const std::string& sequence, const std::string& hex) const;
    // Runs a sequence to its end; the exit status, with its output in output.
    int Run(const std::string& sequence, const std::string& hex);
    std::string Log() const { return dir.File("session.log"); }
    // Ends the board; true when its flash holds the image at 0.
    bool FlashHolds(const std::string& hex);

    TempDir dir;
    std::unique_ptr<SimBoardProcess> board;
    std::string image;
    std::string output;
};

// Sends the signal; how long the program took to end, and its status.
std::pair<std::chrono::steady_clock::duration, int> StopWith(CliProcess& cli, int signal);
