#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One Intel HEX record line (with LF), checksum included, for hand-made test images.
std::string HexLine(std::uint8_t type, std::uint16_t address,
                    const std::vector<std::uint8_t>& data);
// Data records of up to 16 bytes for the bytes at address (below 64 KB), then the end record.
std::string HexImage(std::uint16_t address, const std::vector<std::uint8_t>& bytes);
const std::string kHexEnd = ":00000001FF\n";
