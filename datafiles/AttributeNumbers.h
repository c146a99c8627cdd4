#pragma once

#include <cstdint>
#include <string_view>

// Numbers in configuration attributes: leading white space is skipped, then digits are read up
// to the first other character; no digits at all give 0, and so does an empty or missing value.
// A hexadecimal number may start with 0x or 0X. Digits beyond 32 bits wrap.
std::uint32_t HexAttributeValue(std::string_view text);
std::uint32_t DecimalAttributeValue(std::string_view text);
