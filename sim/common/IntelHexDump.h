#pragma once

#include <cstdint>
#include <string>
#include <vector>

class NorFlash;

// Intel HEX text of the bytes from address 0: 32-byte data records, an extended linear address
// record wherever the upper 16 bits of the address change, the end record; CR LF line ends.
std::string IntelHexText(const std::vector<std::uint8_t>& bytes);

// The flash in the byte order of the images programmed into it: each 16-bit word high byte
// first, as HEX images hold them (the bus itself is little-endian).
std::vector<std::uint8_t> FlashImageBytes(const NorFlash& flash);
