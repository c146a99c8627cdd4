#pragma once

#include "hardware/CARM7TDMI.h"
#include "hardware/CJTAGPort.h"
#include "hardware/CTalvixPort.h"
#include "tests/sim/SimBoardProcess.h"

#include <string>
#include <vector>

// corvane-sim-target as a child process, reached over remote_bitbang.
class SimTargetProcess {
  public:
    explicit SimTargetProcess(std::vector<std::string> arguments);

    // HOST:PORT (or unix:PATH); empty when the target did not come up.
    const std::string& Address() const { return address_; }
    // Sends SIGTERM; the exit status.
    int Stop() { return process_.Stop(); }

  private:
    SimBoardProcess process_;
    std::string address_;
};

// Corvane's JTAG layer over the remote_bitbang driver, the core halted; stopped when it ends.
struct JtagSession {
    explicit JtagSession(const std::string& address);
    ~JtagSession() { jtag.Stop(); }

    CTalvixPort access;
    CJTAGPort jtag{access};
    CARM7TDMI arm;
    int opened = 0;
};
