/*
 * Turns flash content into Intel HEX text in two steps: the words are first laid out as a byte
 * image, high byte first, and the image is then cut into records. A single formatter builds data,
 * address and end records alike, so the checksum is computed in one place.
 */
#include "sim/common/IntelHexDump.h"

#include "sim/common/NorFlash.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::size_t kRecordLength = 32;

std::string Record(std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
                   std::size_t length) {
    // The checksum makes all bytes of a record add up to 0 modulo 256. The end record sums to 0x01
    // and so ends in FF.
    std::uint8_t sum = static_cast<std::uint8_t>(length + (address >> 8) + (address & 0xFF) + type);
    char field[16];
    std::snprintf(field, sizeof field, ":%02X%04X%02X", static_cast<unsigned>(length), address,
                  type);
    std::string line = field;
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(field, sizeof field, "%02X", data[i]);
        line += field;
        sum = static_cast<std::uint8_t>(sum + data[i]);
    }
    std::snprintf(field, sizeof field, "%02X\r\n", static_cast<std::uint8_t>(0x100 - sum));
    return line + field;
}

} // namespace

std::string IntelHexText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    // No 16-bit value equals this start, so the first data record is preceded by an address record
    // even at address 0.
    std::uint32_t upper = 0xFFFFFFFF;
    for (std::size_t at = 0; at < bytes.size(); at += kRecordLength) {
        // A record never crosses a 64 KB boundary, as 32 divides 65536.
        std::uint32_t address = static_cast<std::uint32_t>(at);
        if (address >> 16 != upper) {
            upper = address >> 16;
            // The upper half goes high byte first: for address 0x20000 the record is
            // :020000040002F8.
            std::uint8_t segment[2] = {static_cast<std::uint8_t>(upper >> 8),
                                       static_cast<std::uint8_t>(upper & 0xFF)};
            text += Record(0x04, 0, segment, 2);
        }
        std::size_t length = std::min(kRecordLength, bytes.size() - at);
        text += Record(0x00, static_cast<std::uint16_t>(address & 0xFFFF), &bytes[at], length);
    }
    return text + Record(0x01, 0, nullptr, 0);
}

std::vector<std::uint8_t> FlashImageBytes(const NorFlash& flash) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(flash.Size());
    // Steps by 2 because WordAt takes a byte address but returns a whole word.
    for (std::uint32_t address = 0; address < flash.Size(); address += 2) {
        std::uint16_t word = flash.WordAt(address);
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return bytes;
}
