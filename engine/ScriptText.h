#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A data block as script text: two upper-case hexadecimal digits per byte, no separators.
std::string BytesToHexText(const std::uint8_t* bytes, std::size_t count);

// printf into a std::string.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
