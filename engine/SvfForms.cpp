// The JTAG form written as an SVF file for a JTAG player: nothing is read back, so every wait
// is the flash's worst-case time in clocks of the file's frequency, and every check (the core
// in debug state, erase done, each programmed block read back) is a TDO compare that stops the
// player where the live path would have failed.
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/NorFlashCommands.h"
#include "engine/ScriptText.h"

#include <algorithm>
#include <vector>

namespace {

// The slowest word program of the chips' data sheets.
constexpr double kWordProgramSeconds = 360e-6;

} // namespace

// The words that hold the bytes, each checked in the lanes of those bytes only.
bool CFlashProgrammerHciInterface::ExpectJtagBytes(std::uint32_t address, const std::uint8_t* bytes,
                                                   std::size_t count) {
    std::uint32_t first = address & ~3u;
    std::size_t skipped = address - first;
    std::vector<std::uint32_t> expected((skipped + count + 3) / 4), masks(expected.size());
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t offset = skipped + i;
        expected[offset / 4] |= std::uint32_t{bytes[i]} << 8 * (offset % 4);
        masks[offset / 4] |= 0xFFu << 8 * (offset % 4);
    }
    return JtagAccessSucceeded(arm.CheckWords(first, expected.data(), masks.data(),
                                              static_cast<int>(expected.size())) == 1,
                               address);
}

// As on the live cable, in unlock bypass; each word is given the slowest program time, and
// the block is checked once it is all written.
bool CFlashProgrammerHciInterface::ProgramSvfMemory(std::uint8_t count, std::uint32_t address,
                                                    const std::uint8_t* data) {
    bool answered = arm.WriteHalfwords(kEnterUnlockBypass) == 1;
    for (int i = 0; answered && i < count; i += 2) {
        std::uint16_t high = i + 1 < count ? data[i + 1] : 0xFF;
        auto word = static_cast<std::uint16_t>(data[i] | high << 8);
        const std::pair<std::uint32_t, std::uint16_t> program[] = {
            {0x0000, kProgramCommand}, {address + static_cast<std::uint32_t>(i), word}};
        answered = arm.WriteHalfwords(program) == 1;
        svfPort.WaitClocks(svfPort.ClocksFor(kWordProgramSeconds));
    }
    answered = answered && arm.WriteHalfwords(kLeaveUnlockBypass) == 1;
    return JtagAccessSucceeded(answered, address) && ExpectJtagBytes(address, data, count);
}

// The erase's whole time-out from the configuration, then the last written sector (or the
// chip) must read erased where the live path polls.
bool CFlashProgrammerHciInterface::WaitSvfErase(std::uint16_t timeoutSeconds) {
    svfPort.Note(FormatText("erase: %u s, then the flash at 0x%.8x reads erased", timeoutSeconds,
                            lastRegisterAddress & ~3u));
    svfPort.WaitClocks(svfPort.ClocksFor(timeoutSeconds));
    const std::uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    return ExpectJtagBytes(lastRegisterAddress & ~3u, erased, sizeof(erased));
}
