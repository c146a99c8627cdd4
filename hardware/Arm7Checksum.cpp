#include "hardware/Arm7Checksum.h"

#include "hardware/CARM7TDMI.h"

#include <array>
#include <chrono>

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7;
constexpr std::uint32_t kStart = 0xFFFFFFFF;

// In ARM state. In: R0 the address, R1 the byte count, R2 the polynomial, R3 the start value.
// Out, through the comms channel: the CRC. Each byte goes into the top of R3 and eight shifts
// follow, the polynomial XORed in after each whose bit fell out.
constexpr std::array<std::uint32_t, 25> kCode = {
    0xE4D04001, // 00 crc:    LDRB  R4, [R0], #1
    0xE0233C04, // 04         EOR   R3, R3, R4, LSL #24
    0xE1B03083, // 08         MOVS  R3, R3, LSL #1      eight times: shift,
    0x20233002, // 0C         EORCS R3, R3, R2          and the polynomial on a carry
    0xE1B03083, 0x20233002, 0xE1B03083, 0x20233002, 0xE1B03083, 0x20233002, 0xE1B03083,
    0x20233002, 0xE1B03083, 0x20233002, 0xE1B03083, 0x20233002, 0xE1B03083, 0x20233002,
    0xE2511001, // 48         SUBS  R1, R1, #1
    0x1AFFFFEB, // 4C         BNE   crc
    0xEE107E10, // 50 report: MRC   p14,0,R7,c0,c0
    0xE3170002, // 54         TST   R7, #2            W: the debugger has not read the last yet
    0x1AFFFFFC, // 58         BNE   report
    0xEE013E10, // 5C         MCR   p14,0,R3,c1,c0
    0xEAFFFFFE, // 60 exit:   B     exit
};
constexpr std::uint32_t kExitOffset = 0x60;
// A second, and 10 us a byte: the code takes well under one (about 22 clocks a byte).
std::chrono::steady_clock::time_point ChecksumDeadline(std::uint32_t count) {
    return std::chrono::steady_clock::now() + std::chrono::seconds(1) +
           std::chrono::microseconds(10) * count;
}

} // namespace

std::uint32_t Arm7Checksum::CodeBytes() {
    return 4 * static_cast<std::uint32_t>(kCode.size());
}

bool Arm7Checksum::LoadCode() {
    for (std::size_t i = 0; i < kCode.size(); ++i) {
        if (arm_.WriteMemory(code_ + 4 * static_cast<std::uint32_t>(i), kCode[i], 4) != 1)
            return false;
    }
    loaded_ = true;
    return true;
}

std::optional<std::uint32_t> Arm7Checksum::OnCore(std::uint32_t address, std::uint32_t count,
                                                  const std::function<bool()>& stop) {
    if (count == 0 || (!loaded_ && !LoadCode()))
        return std::nullopt;
    const std::uint32_t registers[] = {address, count, kPolynomial, kStart};
    if (arm_.RunCode(code_, code_ + kExitOffset, registers) != 1)
        return std::nullopt;
    if (int clocks = wait_.Clocks(count); clocks > 0)
        arm_.IdleWhileRunning(clocks);
    int polls = 0;
    std::optional<std::uint32_t> crc = arm_.ReceiveComms(ChecksumDeadline(count), stop, &polls);
    wait_.Learn(polls, count);
    if (!crc || arm_.WaitUntilHalted() != 1) {
        arm_.EnterDebugState();
        return std::nullopt;
    }
    return crc;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = kStart;
    for (std::uint8_t byte : bytes) {
        crc ^= std::uint32_t{byte} << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? crc << 1 ^ kPolynomial : crc << 1;
    }
    return crc;
}
