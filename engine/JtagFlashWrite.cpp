// The engine's flash programming and erase polling on a JTAG cable: every word and every erase
// is confirmed by the flash itself before the operation goes on (data polling, the toggle bit).
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/NorFlashCommands.h"
#include "engine/ScriptText.h"

#include <chrono>
#include <initializer_list>
#include <thread>
#include <utility>
#include <vector>

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

// Status bits, in each byte of the bus.
constexpr std::uint32_t kToggleBits = 0x40404040;    // DQ6
constexpr std::uint32_t kTimeLimitBits = 0x20202020; // DQ5
constexpr std::uint32_t kErasedWord = 0xFFFFFFFF;
// A word program takes microseconds, a status read about as long; the polls end far beyond
// any chip's worst case.
constexpr int kProgramPolls = 1000;

// What PollFlashStatus answers.
constexpr int kEraseBusy = 0;
constexpr int kEraseFailed = 1;
constexpr int kEraseDone = 2;

// The byte lanes whose chip is still at work. Such a chip answers a read with DQ6 inverted from
// the read before; the two halfwords of a word are two reads of each chip.
std::uint32_t BusyLanes(std::uint32_t word) {
    std::uint32_t toggled = (word ^ word >> 16) & kToggleBits;
    return (toggled & 0x0040 ? 0x00FFu : 0u) | (toggled & 0x4000 ? 0xFF00u : 0u);
}

// DQ5 in a byte lane that does not hold its data yet: that chip exceeded its time limit.
bool TimeLimitExceeded(std::uint16_t read, std::uint16_t wanted) {
    for (std::uint16_t lane : {std::uint16_t{0x00FF}, std::uint16_t{0xFF00}}) {
        if ((read ^ wanted) & lane && read & lane & kTimeLimitBits)
            return true;
    }
    return false;
}

// The 16-bit flash words of a block, a last odd byte filled with the erased value.
std::vector<std::uint16_t> FlashWords(std::uint8_t count, const std::uint8_t* data) {
    std::vector<std::uint16_t> words;
    for (int i = 0; i < count; i += 2) {
        std::uint16_t high = i + 1 < count ? data[i + 1] : 0xFF;
        words.push_back(static_cast<std::uint16_t>(data[i] | high << 8));
    }
    return words;
}

} // namespace

// Unlock bypass, then per 16-bit word the program command and the word, each word polled until
// it reads back before the next program command can reach the chips; then back to reading.
// Where round trips are costly the words first go in one checked batch, and the polled path
// takes over from the first word the batch did not confirm, so that a failure is found and
// reported as on the polled path.
bool CFlashProgrammerHciInterface::ProgramJtagMemory(std::uint8_t count, std::uint32_t address,
                                                     const std::uint8_t* data) {
    std::vector<std::uint16_t> words = FlashWords(count, data);
    if (flashLoader)
        return ProgramThroughLoader(address, words);
    std::size_t next = 0;
    WordProgram outcome = WordProgram::NoAnswer;
    if (arm.WriteHalfwords(kEnterUnlockBypass) == 1)
        outcome = jtag->RoundTripsAreCostly() && arm.SystemSpeedAccessesAreQuick()
                      ? ProgramCheckedBatch(address, words, next)
                      : WordProgram::Done;
    while (outcome == WordProgram::Done && next < words.size()) {
        outcome = ProgramWord(address + 2 * static_cast<std::uint32_t>(next), words[next]);
        if (outcome == WordProgram::Done)
            ++next;
    }
    std::uint32_t reached = address + 2 * static_cast<std::uint32_t>(next);
    if (outcome == WordProgram::NoAnswer)
        return JtagAccessSucceeded(false, reached);
    if (outcome == WordProgram::Failed) {
        arm.WriteMemory(reached, kResetCommand, 2);
        if (!JtagAccessHeld())
            return false;
        Bridge().AddMessage("ERROR in response to HCI_Program_Memory_Block");
        Bridge().AddDetail(FormatText("the flash word at 0x%.8x did not take the value 0x%.4x",
                                      reached, words[next]));
        return false;
    }
    return JtagAccessSucceeded(arm.WriteHalfwords(kLeaveUnlockBypass) == 1, reached);
}

CFlashProgrammerHciInterface::WordProgram
CFlashProgrammerHciInterface::ProgramWord(std::uint32_t address, std::uint16_t word) {
    const std::pair<std::uint32_t, std::uint16_t> program[] = {{0x0000, kProgramCommand},
                                                               {address, word}};
    if (arm.WriteHalfwords(program) != 1)
        return WordProgram::NoAnswer;
    return PollProgrammedWord(address, word);
}

CFlashProgrammerHciInterface::WordProgram CFlashProgrammerHciInterface::ProgramCheckedBatch(
    std::uint32_t address, std::span<const std::uint16_t> words, std::size_t& next) {
    std::optional<std::size_t> confirmed =
        arm.StoreHalfwordsChecked({0x0000, kProgramCommand}, address, words);
    if (!confirmed)
        return WordProgram::NoAnswer;
    next = *confirmed;
    if (next == words.size())
        return WordProgram::Done;
    WordProgram settled = SettleWord(address + 2 * static_cast<std::uint32_t>(next), words[next]);
    if (settled == WordProgram::Done)
        ++next;
    return settled;
}

CFlashProgrammerHciInterface::WordProgram
CFlashProgrammerHciInterface::SettleWord(std::uint32_t address, std::uint16_t word) {
    std::uint32_t bus = 0;
    if (arm.ReadWords(address & ~3u, &bus, 1) != 1)
        return WordProgram::NoAnswer;
    if (static_cast<std::uint16_t>(address & 2 ? bus >> 16 : bus) == word)
        return WordProgram::Done;
    return BusyLanes(bus) ? PollProgrammedWord(address, word) : ProgramWord(address, word);
}

// Until the word reads back. DQ5 in a lane still at work means its chip gave up: one more read
// tells whether it finished after all.
CFlashProgrammerHciInterface::WordProgram
CFlashProgrammerHciInterface::PollProgrammedWord(std::uint32_t address, std::uint16_t word) {
    bool limitExceeded = false;
    for (int poll = 0; poll < kProgramPolls; ++poll) {
        std::uint32_t bus = 0;
        if (arm.ReadWords(address & ~3u, &bus, 1) != 1)
            return WordProgram::NoAnswer;
        auto read = static_cast<std::uint16_t>(address & 2 ? bus >> 16 : bus);
        if (read == word)
            return WordProgram::Done;
        if (limitExceeded)
            return WordProgram::Failed;
        limitExceeded = TimeLimitExceeded(read, word);
    }
    return WordProgram::Failed;
}

// The status is read inside the flash being erased: the sector of the last register write (a
// chip erase's last write also lies in the flash). The erase has ended when the toggle bit
// stands still and the cells read erased; DQ7 alone would take plain data for done. DQ5 with
// the toggle bit still moving on a second look means the chip gave up: it is reset to reading.
int CFlashProgrammerHciInterface::PollFlashStatus() {
    std::uint32_t address = lastRegisterAddress & ~3u;
    for (int look = 0; look < 2; ++look) {
        std::uint32_t word = 0;
        if (!ReadJtagWord(address, word))
            return kEraseFailed;
        std::uint32_t busy = BusyLanes(word);
        if (!busy)
            return word == kErasedWord ? kEraseDone : kEraseBusy;
        // The two chips end at their own times: one that has ended shows data, whose bit 5 is
        // no status. DQ5 counts in a chip still at work, in both its reads.
        if (!(word & word >> 16 & busy & kTimeLimitBits))
            return kEraseBusy;
    }
    arm.WriteMemory(address, kResetCommand, 2);
    return kEraseFailed;
}

bool CFlashProgrammerHciInterface::JtagEraseDone() {
    switch (PollFlashStatus()) {
    case kEraseDone:
        return true;
    case kEraseFailed:
        eraseFailed_ = true;
        return false;
    default:
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }
}
