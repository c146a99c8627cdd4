/*
 * Keeps the packet sendable after each append: the multi-byte methods go through Byte, which
 * refreshes the length at index 3.
 */
#include "engine/HciCommandPacket.h"

HciCommandPacket::HciCommandPacket(std::uint16_t opcode)
    : bytes_{0x01, static_cast<std::uint8_t>(opcode), static_cast<std::uint8_t>(opcode >> 8), 0} {}

// The parameter length byte follows every parameter added.
HciCommandPacket& HciCommandPacket::Byte(std::uint8_t value) {
    bytes_.push_back(value);
    // The four header bytes don't count: one Word32 on a fresh packet makes 8 bytes and a length
    // of 4.
    bytes_[3] = static_cast<std::uint8_t>(bytes_.size() - 4);
    return *this;
}

HciCommandPacket& HciCommandPacket::Word32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        Byte(static_cast<std::uint8_t>(value >> shift));
    return *this;
}

HciCommandPacket& HciCommandPacket::Bytes(const std::uint8_t* data, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        Byte(data[i]);
    return *this;
}
