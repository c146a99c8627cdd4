#pragma once

#include <cstdint>

// Svf is the JTAG form written as a file for a JTAG player.
enum class PortType : std::int32_t { None = 0, Serial = 1, Jtag = 2, Script = 3, Svf = 4 };

// A port list entry's item data: the port type in the low 16 bits, the port number (serial
// port or parallel-port index) in the high 16 bits.
using PortSelection = std::uint32_t;

constexpr PortSelection MakePortSelection(PortType type, std::uint16_t number) {
    return static_cast<PortSelection>(number) << 16 | static_cast<std::uint16_t>(type);
}
constexpr std::uint16_t PortTypeOf(PortSelection selection) {
    return selection & 0xffff;
}
