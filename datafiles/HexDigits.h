/*
 * Converts between bytes and pairs of hex digits, most significant digit first. Decoding goes
 * through a lookup table; encoding writes upper case.
 */
#pragma once

#include <array>
#include <cstdint>

// Hex digits of either case; any other character reads as the digit 0, without an error.
namespace hexdigits {

// Built at compile time, with an entry for every unsigned char value, so lookups need no range
// check.
inline constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> values{};
    for (int c = '0'; c <= '9'; ++c)
        values[c] = static_cast<std::uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        values[c] = static_cast<std::uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        values[c] = static_cast<std::uint8_t>(c - 'a' + 10);
    return values;
}();

// Reads two characters without checking a length: "3F" gives 3 << 4 | 15, which is 63.
inline std::uint8_t DecodeByte(const char* digits) {
    return static_cast<std::uint8_t>(kValues[static_cast<unsigned char>(digits[0])] << 4 |
                                     kValues[static_cast<unsigned char>(digits[1])]);
}

inline std::uint16_t DecodeWord(const char* digits) {
    return static_cast<std::uint16_t>(DecodeByte(digits) << 8 | DecodeByte(digits + 2));
}

// Writes exactly two characters and no terminating null.
inline void EncodeByte(std::uint8_t byte, char* out) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    out[0] = kUpper[byte >> 4];
    out[1] = kUpper[byte & 0x0F];
}

} // namespace hexdigits
