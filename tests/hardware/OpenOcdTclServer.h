#pragma once

#include "hardware/OpenOcdTclLink.h"
#include "tests/common/BackgroundProcess.h"

#include <memory>
#include <string>

// Debian's openocd in the background with a bare TAP on the remote_bitbang target at
// targetAddress and its Tcl server on a free loopback port; ended when the object goes.
class OpenOcdTclServer {
  public:
    OpenOcdTclServer(const std::string& folder, const std::string& targetAddress);

    // 127.0.0.1:PORT of the Tcl server; empty when OpenOCD did not come up.
    const std::string& Address() const { return address_; }
    // OpenOCD's JTAG queue flushes so far; -1 when it does not answer.
    long FlushCount();
    // Ends OpenOCD (SIGTERM).
    void Stop();

  private:
    std::string address_;
    std::unique_ptr<BackgroundProcess> process_;
    OpenOcdTclLink link_;
};
