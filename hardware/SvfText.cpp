/*
 * Writes a value as hex, rounding up to whole digits: 5 bits take two.
 */
#include "hardware/SvfText.h"

std::string SvfHex(std::uint64_t value, int bits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (int digit = (bits + 3) / 4 - 1; digit >= 0; --digit)
        text += kDigits[value >> (4 * digit) & 0xF];
    return text;
}
