#pragma once

#include "OpenOcdScanPort.h"
#include "PortDriver.h"

#include <string>

// The JTAG driver "openocd HOST:PORT": an adapter behind a running OpenOCD, reached at the
// level of whole scans. It has no parallel-port pins: every mapping is refused, and the
// engine drives its scan port instead of a cable.
class OpenOcdPortDriver : public PortDriver {
  public:
    explicit OpenOcdPortDriver(std::string address) : scanPort_(std::move(address)) {}

    std::uint32_t MapPorts(std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    std::optional<std::uint8_t> ReadPort(std::uint32_t, std::uint32_t) override {
        return std::nullopt;
    }
    bool WritePort(std::uint32_t, std::uint32_t, std::uint8_t) override { return false; }
    void UnmapPorts(std::uint32_t) override {}
    JtagScanPort* ScanLevelPort() override { return &scanPort_; }

  private:
    OpenOcdScanPort scanPort_;
};
