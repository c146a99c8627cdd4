#pragma once

#include "sim/common/BoardRam.h"
#include "sim/common/NorFlash.h"

#include <cstdint>
#include <cstdio>
#include <optional>

// The board's memory map as the core sees it: the 16-bit NOR flash from address 0, RAM where
// the engine loads images, and the halfword registers its JTAG initialisation writes. An access
// anywhere else aborts, as the board's memory system answers it, unless the whole address space
// is mapped: then reads there give 0 and writes are dropped.
class TargetBus {
  public:
    static constexpr std::uint32_t kRamBase = 0x00800000, kRamSize = 0x00100000;
    static constexpr std::uint32_t kRegisterBase = 0xFFFFF800, kRegisterEnd = 0xFFFFFC00;

    // busLog, when given, gets one line per write: W<bits> 0x<address> 0x<value>.
    TargetBus(NorFlash& flash, std::FILE* busLog, bool mapAll = false)
        : flash_(flash), busLog_(busLog), mapAll_(mapAll) {}

    // A read of size 1, 2 or 4 bytes; the value sits in its byte lanes of the 32-bit bus word,
    // as a little-endian bus carries it. The flash is read a halfword per bus cycle. Nothing
    // when the access aborts.
    std::optional<std::uint32_t> Read(std::uint32_t address, unsigned size);
    // A write of the low size bytes of value; false when it aborts.
    bool Write(std::uint32_t address, unsigned size, std::uint32_t value);
    // Clock ticks of the board's time (system clock cycles, or TCK edges when the core is
    // clocked by TCK).
    void Tick(std::uint64_t ticks) { flash_.Tick(ticks); }
    bool InFlash(std::uint32_t address) const { return address < flash_.Size(); }

  private:
    std::uint32_t ReadFlash(std::uint32_t address, unsigned size);
    void WriteFlash(std::uint32_t address, unsigned size, std::uint32_t value);
    bool Mapped(std::uint32_t aligned) const;

    NorFlash& flash_;
    BoardRam ram_; // RAM and registers
    std::FILE* busLog_;
    bool mapAll_;
};
