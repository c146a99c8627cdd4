/*
 * Builds the event packets the board sends, as byte vectors complete with indicator and length,
 * and decodes 32-bit little-endian numbers.
 */
#include "sim/board/HciPackets.h"

#include <algorithm>

namespace hci {

std::vector<std::uint8_t> CommandComplete(std::uint16_t opcode, std::uint8_t status,
                                          const std::vector<std::uint8_t>& returned) {
    // The 4 counts the credit byte, two opcode bytes and the status. A plain success for opcode
    // 0x0C03 is 04 0E 04 01 03 0C 00. The length is one byte, so at most 251 returned bytes fit.
    std::vector<std::uint8_t> event{kEventIndicator,
                                    kCommandComplete,
                                    static_cast<std::uint8_t>(4 + returned.size()),
                                    1,
                                    static_cast<std::uint8_t>(opcode & 0xFF),
                                    static_cast<std::uint8_t>(opcode >> 8),
                                    status};
    event.resize(event.size() + returned.size());
    std::copy(returned.begin(), returned.end(), event.end() - returned.size());
    return event;
}

std::vector<std::uint8_t> HardwareError(std::uint8_t code) {
    return {kEventIndicator, kHardwareError, 1, code};
}

std::vector<std::uint8_t> NoOperation(std::uint8_t credits) {
    // No status byte follows the opcode, hence the length of 3.
    return {kEventIndicator, kCommandComplete, 3, credits, 0x00, 0x00};
}

std::vector<std::uint8_t> VendorEvent() {
    return {kEventIndicator, kVendorSpecific, 5, 0x01, 0x04, 0x0E, 0x04, 0x01};
}

std::uint32_t Le32(const std::uint8_t* bytes) {
    // Each byte is widened before the shift, since a promoted int would overflow for a top byte of
    // 0x80 or more. The bytes 78 56 34 12 give 0x12345678.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

} // namespace hci
