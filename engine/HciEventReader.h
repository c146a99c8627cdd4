#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// One HCI event as the line brings it: the indicator, the event code, the parameter length
// and up to 255 parameter bytes.
using HciEventBytes = std::array<std::uint8_t, 3 + 255>;
// Fills exactly count bytes, or fails.
using HciByteReader = std::function<bool(std::uint8_t* buffer, std::size_t count)>;

inline constexpr std::uint8_t kHciCommandComplete = 0x0E;
inline constexpr std::uint8_t kHciHardwareError = 0x10;

// The opcode a Command Complete answers, from its parameter bytes 1 and 2.
inline std::uint16_t CompletedOpcode(const std::uint8_t* parameters) {
    return static_cast<std::uint16_t>(parameters[1] | parameters[2] << 8);
}

// Reads one event into event: its code, or 0 when the bytes are not a Command Complete or a
// Hardware Error event, or end before the event does.
std::uint8_t ReadHciEvent(const HciByteReader& read, HciEventBytes& event);
