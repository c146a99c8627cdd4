#pragma once

#include <cstddef>
#include <cstdint>

// HEX images hold flash words high byte first; the device takes them low byte first.
// Exchanges the bytes of every pair in place; an odd count is refused and nothing changes.
bool SwapBytePairs(std::size_t count, std::uint8_t* bytes);
