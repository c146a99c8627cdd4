#pragma once

#include "sim/common/FlashGeometry.h"
#include "sim/common/FlashIdentity.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using SimClock = std::chrono::steady_clock;
using SimNow = std::function<SimClock::time_point()>;

// How the 16-bit data bus reaches the flash: one x16 chip, which decodes commands from the low
// byte, or two x8 chips side by side, each decoding and storing its own byte lane (so commands
// must travel in both lanes).
enum class FlashWiring { OneX16, TwoX8 };

// A 16-bit NOR flash on a little-endian bus, with the usual command set. Commands are bus writes
// decoded per chip at the chip's address (the bus address over 2), of which only A10-A0 are
// decoded: unlock cycles 0xAA at 0x555 and 0x55 at 0x2AA (so bus 0xAAA/0x554 and
// 0xAAAA/0x5554 alike); then 0x90 autoselect and 0x98 at 0x55 the CFI query, when the chips
// have an identity (reads give its codes or query table until 0xF0, which from a query
// entered in autoselect returns to autoselect); 0xA0
// program (the next write programs the chip's part of a word), 0x80 erase setup (unlock again,
// then 0x10 at 0xAAAA for the chip or 0x30 at a sector), 0x20 unlock bypass (0xA0 program and
// 0x80 erase without unlocking, 0x90 then 0x00 to leave), 0xF0 reset. An erase takes the erase
// time, a word program the program time in ticks; meanwhile reads return status (DQ7 low for
// an erase, the complement of the programmed DQ7 for a program, DQ6 toggling on each read) and
// writes are ignored. Programming can only clear bits: a program that would raise one keeps
// old & new in the cell and fails. A failed program, or an erase of a chip told to fail its
// erases (which keeps its data), reports DQ5 (exceeded timing limits) with its status once its
// time is over, until 0xF0 resets the chip. Erased flash reads 0xFF.
class NorFlash {
  public:
    NorFlash(FlashGeometry geometry, std::chrono::microseconds eraseTime, SimNow now,
             FlashWiring wiring = FlashWiring::OneX16, bool eraseFails = false);

    // What each chip answers to autoselect and the CFI query; without one both commands are
    // ignored, as by a part that has neither.
    void SetIdentity(FlashIdentity identity) { identity_ = std::move(identity); }

    std::uint32_t Size() const { return size_; }
    const FlashGeometry& Geometry() const { return geometry_; }

    // One bus write at a byte address of the flash (the lowest bit is not decoded).
    void WriteBus(std::uint32_t address, std::uint16_t value) { WriteLanes(address, value, 3); }
    // A bus write that enables only some byte lanes (bit 0 the low byte, bit 1 the high byte):
    // a chip whose lanes are all disabled does not see it.
    void WriteLanes(std::uint32_t address, std::uint16_t value, unsigned lanes);
    // One bus read: each chip gives its array data, or its status while it is busy.
    std::uint16_t ReadHalfword(std::uint32_t address);
    // The byte at an address, read as one bus cycle.
    std::uint8_t ReadByte(std::uint32_t address);
    // The loader's block programming of one word; false when the flash is busy or the word does
    // not read back as asked (a bit that would have to go from 0 to 1).
    bool ProgramWord(std::uint32_t address, std::uint16_t word);

    // How many ticks a word program through the command set keeps a chip busy; 0 (the
    // default) programs at once.
    void SetProgramTicks(std::uint64_t ticks) { programTicks_ = ticks; }
    // Ticks of the program time (the JTAG target counts system clock cycles or TCK edges).
    void Tick(std::uint64_t ticks = 1) { ticks_ += ticks; }
    std::uint64_t Ticks() const { return ticks_; }

    // True while an erase runs or a failed erase waits for its reset.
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
        Autoselect,
        CfiQuery,
    };

    // One chip: the bits of each word it stores and its command state.
    struct Chip {
        std::uint16_t bits;
        unsigned shift; // of its command byte in the bus value
        unsigned lanes; // byte lanes it is wired to
        Mode mode = Mode::ReadArray;
        SimClock::time_point busyUntil{}; // of an erase
        std::uint64_t programEnd = 0;     // the tick a program ends at
        bool programming = false;         // the last operation was a program
        std::uint8_t programmed = 0;      // the byte a program writes, for DQ7
        bool toggle = false;
        bool failed = false;
        bool queryFromAutoselect = false;
    };

    bool ChipBusy(const Chip& chip) const;
    // The operation's time is over (a failed one then shows DQ5).
    bool TimeOver(const Chip& chip) const;
    void Program(Chip& chip, std::uint32_t address, std::uint16_t value);
    void WriteChip(Chip& chip, std::uint32_t address, std::uint16_t value);
    std::uint8_t ChipStatus(Chip& chip);
    Mode Next(Chip& chip, std::uint32_t busAddress, std::uint8_t command);
    Mode AfterUnlock(std::uint32_t address, std::uint8_t command);
    Mode Identifying(Chip& chip, std::uint32_t address, std::uint8_t command);
    // The byte a chip in autoselect or CFI query mode gives at a chip address.
    std::uint8_t IdentityByte(const Chip& chip, std::uint32_t chipAddress) const;
    Mode InBypass(std::uint8_t command);
    // address: the decoded chip address; fullAddress: the bus address, for the sector.
    Mode Erase(Chip& chip, std::uint32_t address, std::uint32_t fullAddress, std::uint8_t command,
               Mode after);
    void StartErase(Chip& chip, std::uint32_t first, std::uint32_t size);

    FlashGeometry geometry_;
    std::uint32_t size_; // every bus access checks it: summed once, not per access
    std::chrono::microseconds eraseTime_;
    SimNow now_;
    bool eraseFails_;
    std::uint64_t programTicks_ = 0;
    std::uint64_t ticks_ = 0;
    std::vector<std::uint16_t> words_;
    std::vector<Chip> chips_;
    std::optional<FlashIdentity> identity_;
};
