#pragma once

#include "hardware/PortDriver.h"

// Port input and output instructions at the absolute addresses, after ioperm: root only, x86
// only, and used only when chosen explicitly. The parport layer is bypassed, so nothing keeps
// another program off the port.
class DirectPortDriver : public PortDriver {
  public:
    ~DirectPortDriver() override;

    std::uint32_t MapPorts(std::uint32_t base, std::uint32_t stride, std::uint32_t count) override;
    std::optional<std::uint8_t> ReadPort(std::uint32_t cookie, std::uint32_t index) override;
    bool WritePort(std::uint32_t cookie, std::uint32_t index, std::uint8_t value) override;
    void UnmapPorts(std::uint32_t cookie) override;

  private:
    std::uint32_t base_ = 0;
    std::uint32_t count_ = 0;
};
