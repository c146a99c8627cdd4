#pragma once

#include "engine/JtagLink.h"

// The JTAG form written as an SVF file for a JTAG player: nothing is read back, every wait is
// clocks and every check a TDO compare in the file.
class SvfLink : public JtagLink {
  public:
    bool Open(Engine& engine, PortSelection selection,
              const std::string& serialDevice) const override;
    const char* RefusalOf(const SequencePlan& plan) const override;
    void QueryVersion(Engine& engine, const OperationParameters& parameters) const override;
    bool ReadMemoryBlock(Engine& engine, std::uint8_t* destination, std::uint32_t address,
                         std::uint8_t count) const override;
    bool ProgramMemoryBlock(Engine& engine, std::uint8_t count, std::uint32_t address,
                            const std::uint8_t* data) const override;
    bool WaitForErase(Engine& engine, std::uint16_t timeoutSeconds) const override;
    bool VerifyWindow(Engine& engine, std::uint32_t address,
                      std::span<const std::uint8_t> fileBytes, int& mismatches) const override;
    bool SaveProduct(Engine& engine) const override;
};
