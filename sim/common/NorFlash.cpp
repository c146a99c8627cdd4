/*
 * Simulates a NOR flash as one word array shared by one or two chips, each with its own command
 * state and its own bits of every word. A bus write goes to the chips on the enabled lanes, where
 * it is dropped while the chip is busy, taken as program data, or used to step the command state.
 * Erase and program change the array at once; the time they take shows only in reads, which put
 * status or identity bytes in a chip's lane instead of data. Erases run on the clock passed in,
 * programs on counted ticks.
 */
#include "sim/common/NorFlash.h"

#include <algorithm>

namespace {

// Chip addresses, of which A10-A0 are decoded in command cycles.
constexpr std::uint32_t kDecodedBits = 0x7FF;
constexpr std::uint32_t kUnlockAddress1 = 0x555;
constexpr std::uint32_t kUnlockAddress2 = 0x2AA;
constexpr std::uint32_t kQueryAddress = 0x55;
constexpr std::uint8_t kAutoselect = 0x90;
constexpr std::uint8_t kCfiQuery = 0x98;
constexpr std::uint8_t kUnlockData1 = 0xAA;
constexpr std::uint8_t kUnlockData2 = 0x55;
constexpr std::uint8_t kProgram = 0xA0;
constexpr std::uint8_t kEraseSetup = 0x80;
constexpr std::uint8_t kChipErase = 0x10;
constexpr std::uint8_t kSectorErase = 0x30;
constexpr std::uint8_t kUnlockBypass = 0x20;
// The same value as kAutoselect; the chip's mode decides which is meant, as AfterUnlock and
// InBypass each look at their own commands.
constexpr std::uint8_t kBypassReset1 = 0x90;
constexpr std::uint8_t kBypassReset2 = 0x00;
constexpr std::uint8_t kReset = 0xF0;

} // namespace

// Members are initialized in declaration order, so size_ must stay declared after geometry_ and
// before words_. It reads geometry_, as the parameter has been moved from by then.
NorFlash::NorFlash(FlashGeometry geometry, std::chrono::microseconds eraseTime, SimNow now,
                   FlashWiring wiring, bool eraseFails)
    : geometry_(std::move(geometry)), size_(geometry_.Size()), eraseTime_(eraseTime),
      now_(std::move(now)), eraseFails_(eraseFails), words_(size_ / 2, 0xFFFF) {
    if (wiring == FlashWiring::OneX16)
        chips_.push_back(Chip{0xFFFF, 0, 3});
    else
        chips_ = {Chip{0x00FF, 0, 1}, Chip{0xFF00, 8, 2}};
}

// The tick test counts only while the last operation was a program; an erase clears that flag and
// leaves the clock alone to decide.
bool NorFlash::TimeOver(const Chip& chip) const {
    return now_() >= chip.busyUntil && (!chip.programming || ticks_ >= chip.programEnd);
}

// A failed chip stays busy after its time is over, until WriteChip sees the reset command.
bool NorFlash::ChipBusy(const Chip& chip) const {
    return chip.failed || !TimeOver(chip);
}

bool NorFlash::Busy() const {
    return std::any_of(chips_.begin(), chips_.end(), [this](const Chip& c) { return ChipBusy(c); });
}

// busyUntil tracks erases alone, so during a program, or for a failed erase whose time is over,
// the result can lie in the past.
std::optional<SimClock::time_point> NorFlash::BusyUntil() const {
    if (!Busy())
        return std::nullopt;
    SimClock::time_point until{};
    for (const Chip& chip : chips_)
        until = std::max(until, chip.busyUntil);
    return until;
}

void NorFlash::WriteLanes(std::uint32_t address, std::uint16_t value, unsigned lanes) {
    address &= ~1u;
    if (address >= Size())
        return;
    for (Chip& chip : chips_)
        if (chip.lanes & lanes)
            WriteChip(chip, address, value);
}

void NorFlash::WriteChip(Chip& chip, std::uint32_t address, std::uint16_t value) {
    std::uint8_t command = static_cast<std::uint8_t>(value >> chip.shift);
    // Must come before the busy test: a failed chip counts as busy, so its reset would otherwise
    // be dropped. The chip goes back to reading the array even if it failed in unlock bypass.
    if (chip.failed && TimeOver(chip) && command == kReset) {
        chip.failed = false;
        chip.programming = false;
        chip.mode = Mode::ReadArray;
        return;
    }
    if (ChipBusy(chip))
        return;
    // Cleared only after the busy test, which needs the flag to know that a program is still
    // running.
    chip.programming = false;
    // The write after a program command is data whatever its value, so 0xF0 here is stored and not
    // taken as a reset.
    if (chip.mode == Mode::Program || chip.mode == Mode::BypassProgram) {
        Program(chip, address, value);
        return;
    }
    chip.mode = Next(chip, address, command);
}

void NorFlash::Program(Chip& chip, std::uint32_t address, std::uint16_t value) {
    std::uint16_t& word = words_[address / 2];
    std::uint16_t wanted = value & chip.bits;
    // Setting the bits outside chip.bits in the mask keeps the other chip's byte. Programming 0xF0
    // over 0x0F leaves 0x00, which differs from the wanted 0xF0 and marks the chip failed.
    word &= static_cast<std::uint16_t>(value | ~chip.bits);
    chip.programming = true;
    // With 0 program ticks the end is already reached, so the chip is never seen busy unless the
    // program failed.
    chip.programEnd = ticks_ + programTicks_;
    chip.programmed = static_cast<std::uint8_t>(value >> chip.shift);
    chip.failed = (word & chip.bits) != wanted;
    chip.mode = chip.mode == Mode::Program ? Mode::ReadArray : Mode::Bypass;
}

// Returns the mode that follows one command write. A wrong cycle in an unlock sequence drops the
// chip to ReadArray and is not itself tried as a first unlock, so the sequence has to start again
// from 0xAA.
NorFlash::Mode NorFlash::Next(Chip& chip, std::uint32_t busAddress, std::uint8_t command) {
    std::uint32_t address = (busAddress >> 1) & kDecodedBits;
    switch (chip.mode) {
    case Mode::ReadArray:
        if (identity_ && address == kQueryAddress && command == kCfiQuery) {
            chip.queryFromAutoselect = false;
            return Mode::CfiQuery;
        }
        return address == kUnlockAddress1 && command == kUnlockData1 ? Mode::Unlocked1
                                                                     : Mode::ReadArray;
    case Mode::Autoselect:
    case Mode::CfiQuery:
        return Identifying(chip, address, command);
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
        return Erase(chip, address, busAddress, command, Mode::ReadArray);
    case Mode::Bypass:
        return InBypass(command);
    case Mode::BypassErase:
        return Erase(chip, address, busAddress, command, Mode::Bypass);
    case Mode::BypassExit:
        // Any second value other than 0x00 cancels the exit and leaves the chip in bypass.
        return command == kBypassReset2 ? Mode::ReadArray : Mode::Bypass;
    case Mode::Program:
    case Mode::BypassProgram:
        break; // handled by WriteChip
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
    case kAutoselect:
        return identity_ ? Mode::Autoselect : Mode::ReadArray;
    default:
        return Mode::ReadArray; // the reset command (0xF0) and anything unknown
    }
}

// In autoselect only the query and the reset are taken; a query's reset returns to where the
// query was entered from.
NorFlash::Mode NorFlash::Identifying(Chip& chip, std::uint32_t address, std::uint8_t command) {
    if (command == kReset)
        return chip.mode == Mode::CfiQuery && chip.queryFromAutoselect ? Mode::Autoselect
                                                                       : Mode::ReadArray;
    if (chip.mode == Mode::Autoselect && address == kQueryAddress && command == kCfiQuery) {
        chip.queryFromAutoselect = true;
        return Mode::CfiQuery;
    }
    return chip.mode;
}

// identity_ is set whenever this runs, since both modes are entered only with an identity.
// Autoselect codes repeat every 256 chip addresses, while the query table is indexed by the whole
// address.
std::uint8_t NorFlash::IdentityByte(const Chip& chip, std::uint32_t chipAddress) const {
    if (chip.mode == Mode::CfiQuery)
        return chipAddress < identity_->cfi.size() ? identity_->cfi[chipAddress] : 0;
    switch (chipAddress & 0xFF) {
    case 0:
        return identity_->manufacturer;
    case 1:
        return identity_->device;
    default:
        return 0; // 02h: the sector is not protected
    }
}

// The address is not looked at here: bypass commands are taken anywhere in the flash.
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

NorFlash::Mode NorFlash::Erase(Chip& chip, std::uint32_t address, std::uint32_t fullAddress,
                               std::uint8_t command, Mode after) {
    if (command == kChipErase && address == kUnlockAddress1) {
        StartErase(chip, 0, Size());
    } else if (command == kSectorErase) {
        // WriteLanes has already refused addresses beyond the flash, so a sector is always found.
        // With a layout of 8K*8,64K*31, a write at 0x12345 erases the 64 KB from 0x10000.
        auto sector = geometry_.SectorAt(fullAddress);
        StartErase(chip, sector->first, sector->second);
    }
    return after; // an erase started, or a wrong command ended the setup
}

void NorFlash::StartErase(Chip& chip, std::uint32_t first, std::uint32_t size) {
    // No two chips end an erase at the same moment: the high byte's chip takes an eighth
    // longer, so that for a while one shows data while the other still shows status.
    chip.busyUntil =
        now_() + eraseTime_ + (chip.shift != 0 ? eraseTime_ / 8 : SimClock::duration{});
    chip.programming = false;
    // Set after busyUntil, so an erase that is to fail still runs its full time before its status
    // shows the timeout.
    chip.failed = eraseFails_;
    if (eraseFails_)
        return;
    // Only this chip's bits are raised; with two x8 chips, the other byte of each word stays until
    // its own chip gets the erase command.
    for (std::uint32_t word = first / 2; word < (first + size) / 2; ++word)
        words_[word] |= chip.bits;
}

// Each call flips bit 6, so two reads in a row differ while the chip is busy. For a program, bit 7
// is the opposite of the data: after 0x55 it reads 1. For an erase it reads 0.
std::uint8_t NorFlash::ChipStatus(Chip& chip) {
    chip.toggle = !chip.toggle;
    bool timedOut = chip.failed && TimeOver(chip);
    bool dq7 = chip.programming && !(chip.programmed & 0x80);
    return static_cast<std::uint8_t>((dq7 ? 0x80 : 0x00) | (chip.toggle ? 0x40 : 0x00) |
                                     (timedOut ? 0x20 : 0x00));
}

std::uint16_t NorFlash::ReadHalfword(std::uint32_t address) {
    if (address >= Size())
        return 0xFFFF;
    std::uint16_t word = words_[address / 2];
    // Each chip replaces only its own bits, so one read can mix data and status: with the low chip
    // busy at status 0x40 and the high byte erased, the result is 0xFF40.
    for (Chip& chip : chips_) {
        if (chip.mode == Mode::Autoselect || chip.mode == Mode::CfiQuery) {
            std::uint16_t byte = IdentityByte(chip, address >> 1);
            word = static_cast<std::uint16_t>((word & ~chip.bits) |
                                              ((byte << chip.shift) & chip.bits));
            continue;
        }
        if (!ChipBusy(chip))
            continue;
        std::uint8_t status = ChipStatus(chip);
        // The status is copied into both bytes so that the mask picks it up in whichever lane the
        // chip drives; a single x16 chip shows it in both.
        word =
            static_cast<std::uint16_t>((word & ~chip.bits) | ((status | status << 8) & chip.bits));
    }
    return word;
}

// An even address takes the low byte, an odd one the high byte. It is a full bus read, so it flips
// the toggle bit of every busy chip.
std::uint8_t NorFlash::ReadByte(std::uint32_t address) {
    return static_cast<std::uint8_t>(ReadHalfword(address & ~1u) >> (8 * (address & 1)));
}

// Works on the array directly, leaving command modes and ticks untouched. When a bit would have to
// rise, the word keeps the AND of old and new and the result is false, but no chip is marked
// failed.
bool NorFlash::ProgramWord(std::uint32_t address, std::uint16_t word) {
    if (address % 2 != 0 || address >= Size() || Busy())
        return false;
    words_[address / 2] &= word;
    return words_[address / 2] == word;
}
