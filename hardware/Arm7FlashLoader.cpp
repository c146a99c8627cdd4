#include "hardware/Arm7FlashLoader.h"

#include "hardware/CARM7TDMI.h"

#include <array>
#include <chrono>
#include <vector>

namespace {

// The code, at the work area's base, in ARM state. In: R0 the buffer, R1 the first flash word,
// R2 the number of words, R3 the program command, R4 the command address. Out, through the
// comms channel: R1 past the last word (done), or the failing word's address with bit 0 set,
// then the last value read. A word is done when it reads back as written; DQ5 in a byte lane
// that does not hold its data yet means that chip gave up, and one more read decides.
// Checked in as words so that building needs no cross assembler.
constexpr std::array<std::uint32_t, 42> kCode = {
    0xE1A06000, // 00 start:  MOV   R6, R0            write pointer
    0xE2827001, // 04         ADD   R7, R2, #1
    0xE1A070A7, // 08         MOV   R7, R7, LSR #1    32-bit words to receive
    0xEE108E10, // 0C recv:   MRC   p14,0,R8,c0,c0    comms control
    0xE3180001, // 10         TST   R8, #1            R: a word from the debugger?
    0x0AFFFFFC, // 14         BEQ   recv
    0xEE118E10, // 18         MRC   p14,0,R8,c1,c0    take it
    0xE4868004, // 1C         STR   R8, [R6], #4
    0xE2577001, // 20         SUBS  R7, R7, #1
    0x1AFFFFF8, // 24         BNE   recv
    0xE0D050B2, // 28 next:   LDRH  R5, [R0], #2      the wanted word
    0xE1C430B0, // 2C         STRH  R3, [R4]          program command
    0xE1C150B0, // 30         STRH  R5, [R1]          the word
    0xE1D160B0, // 34 poll:   LDRH  R6, [R1]
    0xE1560005, // 38         CMP   R6, R5
    0x0A00000C, // 3C         BEQ   taken
    0xE0267005, // 40         EOR   R7, R6, R5        lanes without their data yet
    0xE31700FF, // 44         TST   R7, #0xFF
    0x12068020, // 48         ANDNE R8, R6, #0x20     DQ5 of the low chip
    0x03A08000, // 4C         MOVEQ R8, #0
    0xE3170CFF, // 50         TST   R7, #0xFF00
    0x12067A02, // 54         ANDNE R7, R6, #0x2000   DQ5 of the high chip
    0x11888007, // 58         ORRNE R8, R8, R7
    0xE3580000, // 5C         CMP   R8, #0
    0x0AFFFFF3, // 60         BEQ   poll              no chip gave up: read again
    0xE1D160B0, // 64         LDRH  R6, [R1]          one more look
    0xE1560005, // 68         CMP   R6, R5
    0x13818001, // 6C         ORRNE R8, R1, #1        failed here
    0x1A000003, // 70         BNE   report
    0xE2811002, // 74 taken:  ADD   R1, R1, #2
    0xE2522001, // 78         SUBS  R2, R2, #1
    0x1AFFFFE9, // 7C         BNE   next
    0xE1A08001, // 80         MOV   R8, R1            done
    0xEE107E10, // 84 report: MRC   p14,0,R7,c0,c0
    0xE3170002, // 88         TST   R7, #2            W: the debugger has not read the last yet
    0x1AFFFFFC, // 8C         BNE   report
    0xEE018E10, // 90         MCR   p14,0,R8,c1,c0
    0xEE107E10, // 94 second: MRC   p14,0,R7,c0,c0
    0xE3170002, // 98         TST   R7, #2
    0x1AFFFFFC, // 9C         BNE   second
    0xEE016E10, // A0         MCR   p14,0,R6,c1,c0
    0xEAFFFFFE, // A4 exit:   B     exit
};
constexpr std::uint32_t kExitOffset = 0xA4;
constexpr std::uint32_t kCodeBytes = 4 * kCode.size();
constexpr std::uint32_t kProgramCommand = 0xA0A0;
// The wait for a block's report: a second, and 100 ms a word, far beyond any chip's longest
// word program.
std::chrono::steady_clock::time_point ReportDeadline(std::size_t words) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(1) +
           std::chrono::milliseconds(100) * words;
}

} // namespace

std::uint32_t Arm7FlashLoader::NeededBytes() {
    return kCodeBytes + 2 * kMaxWords;
}

bool Arm7FlashLoader::LoadCode() {
    for (std::size_t i = 0; i < kCode.size(); ++i) {
        if (arm_.WriteMemory(area_.address + 4 * static_cast<std::uint32_t>(i), kCode[i], 4) != 1)
            return false;
    }
    loaded_ = true;
    return true;
}

Arm7FlashLoader::Result Arm7FlashLoader::Program(std::uint32_t address,
                                                 std::span<const std::uint16_t> words,
                                                 const std::function<bool()>& stop) {
    if (words.empty() || words.size() > kMaxWords || (!loaded_ && !LoadCode()))
        return {};
    std::vector<std::uint32_t> packed((words.size() + 1) / 2, 0xFFFFFFFF);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint32_t shift = i % 2 ? 16 : 0;
        packed[i / 2] = (packed[i / 2] & ~(0xFFFFu << shift)) | std::uint32_t{words[i]} << shift;
    }
    const std::uint32_t registers[] = {area_.address + kCodeBytes, address,
                                       static_cast<std::uint32_t>(words.size()), kProgramCommand,
                                       0};
    if (arm_.RunCode(area_.address, area_.address + kExitOffset, registers) != 1)
        return {};
    arm_.SendComms(packed);
    return Report(address, words.size(), stop);
}

Arm7FlashLoader::Result Arm7FlashLoader::Report(std::uint32_t address, std::size_t count,
                                                const std::function<bool()>& stop) {
    auto deadline = ReportDeadline(count);
    if (int clocks = wait_.Clocks(count); clocks > 0)
        arm_.IdleWhileRunning(clocks);
    int polls = 0;
    std::optional<std::uint32_t> reached = arm_.ReceiveComms(deadline, stop, &polls);
    wait_.Learn(polls, count);
    std::optional<std::uint32_t> read = reached ? arm_.ReceiveComms(deadline, stop) : std::nullopt;
    if (!read || arm_.WaitUntilHalted() != 1) {
        arm_.EnterDebugState();
        return {stop() ? Outcome::Stopped : Outcome::NoAnswer};
    }
    Result result{Outcome::Done, *reached & ~1u, static_cast<std::uint16_t>(*read)};
    std::uint32_t end = address + 2 * static_cast<std::uint32_t>(count);
    if (*reached & 1 && result.address >= address && result.address < end)
        result.outcome = Outcome::Failed;
    else if (*reached != end)
        result.outcome = Outcome::NoAnswer;
    return result;
}
