#pragma once

#include "hardware/ParallelPortList.h"
#include "hardware/PortDriver.h"
#include "hardware/PpdevSystemCalls.h"

#include <memory>

// The kernel's ppdev interface (/dev/parportN, modules parport_pc and ppdev): the port is
// claimed while mapped, and each register access is one ioctl.
class PpdevPortDriver : public PortDriver {
  public:
    explicit PpdevPortDriver(ParallelPortRoots roots = {},
                             std::unique_ptr<PpdevSystemCalls> system = nullptr);
    ~PpdevPortDriver() override;

    std::uint32_t MapPorts(std::uint32_t base, std::uint32_t stride, std::uint32_t count) override;
    std::optional<std::uint8_t> ReadPort(std::uint32_t cookie, std::uint32_t index) override;
    bool WritePort(std::uint32_t cookie, std::uint32_t index, std::uint8_t value) override;
    void UnmapPorts(std::uint32_t cookie) override;
    bool PortBusy() const override { return portBusy_; }

  private:
    ParallelPortRoots roots_;
    std::unique_ptr<PpdevSystemCalls> system_;
    int fd_ = -1;
    bool portBusy_ = false;
};
