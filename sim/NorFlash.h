#pragma once

#include "FlashGeometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using SimClock = std::chrono::steady_clock;
using SimNow = std::function<SimClock::time_point()>;

// A 16-bit NOR flash on a little-endian bus, with the usual command set. Commands are 16-bit bus
// writes whose low byte is decoded, as on a x16 chip: unlock cycles 0xAA at byte address 0xAAAA
// and 0x55 at 0x5554; then 0xA0 program (the next write programs a word), 0x80 erase setup
// (unlock again, then 0x10 at 0xAAAA for the chip or 0x30 at a sector), 0x20 unlock bypass
// (0xA0 program and 0x80 erase without unlocking, 0x90 then 0x00 to leave), 0xF0 reset. An erase
// takes the erase time; meanwhile reads return status (DQ7 low, DQ6 toggling) and writes are
// ignored. Programming can only clear bits. Erased flash reads 0xFF.
class NorFlash {
  public:
    NorFlash(FlashGeometry geometry, std::chrono::milliseconds eraseTime, SimNow now);

    std::uint32_t Size() const { return geometry_.Size(); }
    const FlashGeometry& Geometry() const { return geometry_; }

    // One bus write at a byte address of the flash (the lowest bit is not decoded).
    void WriteBus(std::uint32_t address, std::uint16_t value);
    // The byte at an address: array data, or status while an erase runs.
    std::uint8_t ReadByte(std::uint32_t address);
    // The loader's block programming of one word; false when the flash is busy or the word does
    // not read back as asked (a bit that would have to go from 0 to 1).
    bool ProgramWord(std::uint32_t address, std::uint16_t word);

    bool Busy() const;
    // When the running erase ends; nullopt when none runs.
    std::optional<SimClock::time_point> BusyUntil() const;
    // The array content, whatever the command state (for dumps and tests).
    std::uint16_t WordAt(std::uint32_t address) const { return words_[address / 2]; }

  private:
    enum class Mode {
        ReadArray,
        Unlocked1,
        Unlocked2,
        EraseSetup,
        EraseUnlocked1,
        EraseUnlocked2,
        Program,
        Bypass,
        BypassProgram,
        BypassErase,
        BypassExit,
    };

    Mode Next(Mode mode, std::uint32_t address, std::uint8_t command);
    Mode AfterUnlock(std::uint32_t address, std::uint8_t command);
    Mode InBypass(std::uint8_t command);
    Mode Erase(std::uint32_t address, std::uint8_t command, Mode after);
    void StartErase(std::uint32_t first, std::uint32_t size);

    FlashGeometry geometry_;
    std::chrono::milliseconds eraseTime_;
    SimNow now_;
    std::vector<std::uint16_t> words_;
    Mode mode_ = Mode::ReadArray;
    SimClock::time_point busyUntil_{};
    bool toggle_ = false;
};
