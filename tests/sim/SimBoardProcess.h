#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// corvane-sim-board (or another simulator) run as a child process; its pty path (or what the
// simulator names first) is read from its first output line.
class SimBoardProcess {
  public:
    explicit SimBoardProcess(const std::vector<std::string>& arguments,
                             const std::string& program = CORVANE_SIM_BOARD_PATH);
    ~SimBoardProcess();
    SimBoardProcess(const SimBoardProcess&) = delete;
    SimBoardProcess& operator=(const SimBoardProcess&) = delete;

    // Empty when the board did not come up.
    const std::string& PortPath() const { return portPath_; }
    // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
    int Stop();
    // Waits (at most a few seconds) for the board to end by itself; the exit status or -1.
    int WaitForExit();

  private:
    pid_t pid_ = -1;
    std::string portPath_;
};
