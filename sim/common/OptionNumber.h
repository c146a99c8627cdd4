#pragma once

#include <optional>
#include <string>

// A number given on the command line (decimal, or hexadecimal with 0x), at most limit; nothing
// when the text is not wholly such a number.
std::optional<unsigned long> ParseOptionNumber(const std::string& text, unsigned long limit);
