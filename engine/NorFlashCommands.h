#pragma once

#include <cstdint>
#include <utility>

// The flash's command cycles in the JTAG forms, as halfword stores (address, value). Every
// command value carries the same byte in both halves, for both byte-wide chips.
inline constexpr std::uint16_t kProgramCommand = 0xA0A0;
inline constexpr std::uint16_t kResetCommand = 0xF0F0;
inline constexpr std::pair<std::uint32_t, std::uint16_t> kEnterUnlockBypass[] = {
    {0xAAAA, 0xAAAA}, {0x5554, 0x5555}, {0xAAAA, 0x2020}};
inline constexpr std::pair<std::uint32_t, std::uint16_t> kLeaveUnlockBypass[] = {{0x0000, 0x9090},
                                                                                 {0x0000, 0x0000}};
