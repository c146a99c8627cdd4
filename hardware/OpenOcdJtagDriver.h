#pragma once

#include "hardware/JtagDriver.h"
#include "hardware/OpenOcdScanPort.h"

#include <string>

// The JTAG driver "openocd HOST:PORT": an adapter behind a running OpenOCD, reached at the
// level of whole scans, with no cable of its own.
class OpenOcdJtagDriver : public JtagDriver {
  public:
    explicit OpenOcdJtagDriver(std::string address) : scanPort_(std::move(address)) {}

    JtagScanPort& ScanPort(const JtagCable&) override { return scanPort_; }

  private:
    OpenOcdScanPort scanPort_;
};
