#pragma once

#include "hardware/CJTAGPort.h"
#include "hardware/CTalvixPort.h"
#include "hardware/JtagDriver.h"
#include "hardware/PortDriver.h"

#include <memory>

// A cable bit-banged on the pins of a parallel port, reached through a port driver. Without a
// port driver every open fails.
class BitbangJtagDriver : public JtagDriver {
  public:
    explicit BitbangJtagDriver(std::unique_ptr<PortDriver> driver = nullptr)
        : access_(std::move(driver)) {}

    JtagScanPort& ScanPort(const JtagCable& cable) override {
        jtag_.SetCable(cable);
        return jtag_;
    }
    bool PortBusy() const override { return access_.PortBusy(); }

  private:
    CTalvixPort access_;
    CJTAGPort jtag_{access_};
};
