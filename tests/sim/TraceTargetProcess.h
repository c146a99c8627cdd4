#pragma once

#include "tests/common/BackgroundProcess.h"

#include <memory>
#include <string>
#include <vector>

// zelto-sim-target run in the background; its log (standard output) goes to a file in folder.
class TraceTargetProcess {
  public:
    TraceTargetProcess(const std::string& folder, const std::vector<std::string>& arguments);

    // 0 when the target did not come up.
    int Port() const { return port_; }
    std::string Log() const;
    // Waits (at most a few seconds) until the log holds text; the log at the end.
    std::string WaitForLog(const std::string& text) const;
    int Stop();

  private:
    std::string logPath_;
    std::unique_ptr<BackgroundProcess> process_;
    int port_ = 0;
};
