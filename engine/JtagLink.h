#pragma once

#include "engine/DeviceLink.h"

// The ARM core of the board through a JTAG scan port, halted while the port is open: registers
// and memory are its loads and stores.
class JtagLink : public DeviceLink {
  public:
    bool Open(Engine& engine, PortSelection selection,
              const std::string& serialDevice) const override;
    void Close(Engine& engine) const override;
    void QueryVersion(Engine& engine, const OperationParameters& parameters) const override;
    bool PrepareDevice(Engine& engine, const OperationParameters& parameters) const override;
    bool WriteHardwareRegister(Engine& engine, std::uint32_t address,
                               std::uint16_t value) const override;
    bool ReadMemoryBlock(Engine& engine, std::uint8_t* destination, std::uint32_t address,
                         std::uint8_t count) const override;
    bool WriteMemoryBlock(Engine& engine, const std::uint8_t* data, std::uint8_t count,
                          std::uint32_t address) const override;
    bool ProgramMemoryBlock(Engine& engine, std::uint8_t count, std::uint32_t address,
                            const std::uint8_t* data) const override;
    bool JumpToLoader(Engine& engine) const override;
    bool WaitForErase(Engine& engine, std::uint16_t timeoutSeconds) const override;
};
