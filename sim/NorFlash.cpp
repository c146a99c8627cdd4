/*
 * Simulates a NOR flash chip that is driven by command writes on a 16-bit bus. WriteBus feeds each
 * write to Next, a state machine in which the unlock writes must come in order before a program or
 * erase command; a wrong step falls back to reading or, in bypass, to bypass. Programming can only
 * clear bits, and erasing sets them again. An erase changes the words at once but keeps the chip
 * busy for eraseTime_, during which writes are ignored and reads return a status.
 */
#include "NorFlash.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kUnlockAddress1 = 0xAAAA; // word address 0x5555
constexpr std::uint32_t kUnlockAddress2 = 0x5554; // word address 0x2AAA
constexpr std::uint8_t kUnlockData1 = 0xAA;
constexpr std::uint8_t kUnlockData2 = 0x55;
constexpr std::uint8_t kProgram = 0xA0;
constexpr std::uint8_t kEraseSetup = 0x80;
constexpr std::uint8_t kChipErase = 0x10;
constexpr std::uint8_t kSectorErase = 0x30;
constexpr std::uint8_t kUnlockBypass = 0x20;
constexpr std::uint8_t kBypassReset1 = 0x90;
constexpr std::uint8_t kBypassReset2 = 0x00;

} // namespace

// Addresses count bytes while words_ holds 16-bit words, hence the halved size; a new chip starts
// erased.
NorFlash::NorFlash(FlashGeometry geometry, std::chrono::milliseconds eraseTime, SimNow now)
    : geometry_(std::move(geometry)), eraseTime_(eraseTime), now_(std::move(now)),
      words_(geometry_.Size() / 2, 0xFFFF) {}

bool NorFlash::Busy() const {
    return now_() < busyUntil_;
}

std::optional<SimClock::time_point> NorFlash::BusyUntil() const {
    if (!Busy())
        return std::nullopt;
    return busyUntil_;
}

void NorFlash::WriteBus(std::uint32_t address, std::uint16_t value) {
    // The bus is a word wide, so the lowest address bit is dropped: 0xAAAB acts as 0xAAAA.
    address &= ~1u;
    if (address >= Size() || Busy())
        return;
    // In these modes the write is data, not a command, and must not reach Next. ANDing 0x3C3C into
    // 0xF0F0 leaves 0x3030.
    if (mode_ == Mode::Program || mode_ == Mode::BypassProgram) {
        words_[address / 2] &= value;
        // One command programs one word. Afterwards the normal mode needs the unlock writes again,
        // while bypass needs just another 0xA0.
        mode_ = mode_ == Mode::Program ? Mode::ReadArray : Mode::Bypass;
        return;
    }
    mode_ = Next(mode_, address, static_cast<std::uint8_t>(value & 0xFF));
}

NorFlash::Mode NorFlash::Next(Mode mode, std::uint32_t address, std::uint8_t command) {
    switch (mode) {
    case Mode::ReadArray:
        return address == kUnlockAddress1 && command == kUnlockData1 ? Mode::Unlocked1
                                                                     : Mode::ReadArray;
    case Mode::Unlocked1:
        return address == kUnlockAddress2 && command == kUnlockData2 ? Mode::Unlocked2
                                                                     : Mode::ReadArray;
    case Mode::Unlocked2:
        return AfterUnlock(address, command);
    case Mode::EraseSetup:
        return address == kUnlockAddress1 && command == kUnlockData1 ? Mode::EraseUnlocked1
                                                                     : Mode::ReadArray;
    case Mode::EraseUnlocked1:
        return address == kUnlockAddress2 && command == kUnlockData2 ? Mode::EraseUnlocked2
                                                                     : Mode::ReadArray;
    case Mode::EraseUnlocked2:
        return Erase(address, command, Mode::ReadArray);
    case Mode::Bypass:
        return InBypass(command);
    case Mode::BypassErase:
        return Erase(address, command, Mode::Bypass);
    case Mode::BypassExit:
        return command == kBypassReset2 ? Mode::ReadArray : Mode::Bypass;
    case Mode::Program:
    case Mode::BypassProgram:
        break; // handled by WriteBus
    }
    return Mode::ReadArray;
}

NorFlash::Mode NorFlash::AfterUnlock(std::uint32_t address, std::uint8_t command) {
    if (address != kUnlockAddress1)
        return Mode::ReadArray;
    switch (command) {
    case kProgram:
        return Mode::Program;
    case kEraseSetup:
        return Mode::EraseSetup;
    case kUnlockBypass:
        return Mode::Bypass;
    default:
        return Mode::ReadArray; // the reset command (0xF0) and anything unknown
    }
}

// Bypass looks at the command byte alone; the address does not matter until an erase.
NorFlash::Mode NorFlash::InBypass(std::uint8_t command) {
    switch (command) {
    case kProgram:
        return Mode::BypassProgram;
    case kEraseSetup:
        return Mode::BypassErase;
    case kBypassReset1:
        return Mode::BypassExit;
    default:
        return Mode::Bypass;
    }
}

NorFlash::Mode NorFlash::Erase(std::uint32_t address, std::uint8_t command, Mode after) {
    if (command == kChipErase && address == kUnlockAddress1) {
        StartErase(0, Size());
    } else if (command == kSectorErase) {
        auto sector = geometry_.SectorAt(address);
        StartErase(sector->first, sector->second);
    }
    // Returns to the mode the sequence was begun from, so an erase in bypass stays in bypass.
    return after; // an erase started, or a wrong command ended the setup
}

void NorFlash::StartErase(std::uint32_t first, std::uint32_t size) {
    std::fill_n(words_.begin() + first / 2, size / 2, std::uint16_t{0xFFFF});
    busyUntil_ = now_() + eraseTime_;
}

std::uint8_t NorFlash::ReadByte(std::uint32_t address) {
    if (address >= Size())
        return 0xFF;
    if (Busy()) {
        // Bit 6 flips on each read while busy, so software polling the chip sees two reads differ
        // until the erase ends.
        toggle_ = !toggle_;
        return toggle_ ? 0x40 : 0x00;
    }
    std::uint16_t word = words_[address / 2];
    // Low byte at the even address: 0x1234 at address 0 reads as 0x34, then 0x12 at address 1.
    return static_cast<std::uint8_t>(address & 1 ? word >> 8 : word & 0xFF);
}

// Programs directly, without the command sequence or a mode change. False can also mean that a 0
// bit should have become 1: 0xFF00 over 0x00FF stores 0x0000, and the word stays that way.
bool NorFlash::ProgramWord(std::uint32_t address, std::uint16_t word) {
    if (address % 2 != 0 || address >= Size() || Busy())
        return false;
    words_[address / 2] &= word;
    return words_[address / 2] == word;
}
