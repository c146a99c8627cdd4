#pragma once

#include "engine/DeviceLink.h"

// Script File mode: the commands become lines of a tester script instead of reaching a board.
// What such a script cannot express (reads, programming, erase waits) is not supported.
class ScriptFileLink : public DeviceLink {
  public:
    bool Open(Engine& engine, PortSelection selection,
              const std::string& serialDevice) const override;
    void QueryVersion(Engine& engine, const OperationParameters& parameters) const override;
    bool PrepareDevice(Engine& engine, const OperationParameters& parameters) const override;
    bool WriteHardwareRegister(Engine& engine, std::uint32_t address,
                               std::uint16_t value) const override;
    bool WriteMemoryBlock(Engine& engine, const std::uint8_t* data, std::uint8_t count,
                          std::uint32_t address) const override;
    bool JumpToLoader(Engine& engine) const override;
};
