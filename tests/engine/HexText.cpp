#include "tests/engine/HexText.h"

#include <cstdio>

std::string HexLine(std::uint8_t type, std::uint16_t address,
                    const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(data.size()),
                                        static_cast<std::uint8_t>(address >> 8),
                                        static_cast<std::uint8_t>(address), type};
    record.insert(record.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (std::uint8_t byte : record)
        sum = static_cast<std::uint8_t>(sum + byte);
    // The checksum brings the sum of all record bytes to 0 modulo 256. For 04 01 00 00 12 34 56 78
    // the sum is 0x19, so E7 is added.
    record.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    for (std::uint8_t byte : record) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + "\n";
}

std::string HexImage(std::uint16_t address, const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 16) {
        // The last record may be shorter than 16 bytes.
        std::size_t end = std::min(bytes.size(), at + 16);
        text += HexLine(0, static_cast<std::uint16_t>(address + at),
                        std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + end));
    }
    return text + kHexEnd;
}
