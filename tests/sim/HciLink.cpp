/*
 * Sends HCI commands over a serial port and reads back the events that answer them. Command joins
 * Send and ReadEvent, while the free functions build the parameter bytes it takes, with addresses
 * and values low byte first. A failed or short transfer gives false or nullopt, except that
 * ReadRaw returns whatever arrived.
 */
#include "tests/sim/HciLink.h"

#include <algorithm>

// Each setup step runs only if the one before it succeeded, and a failure leaves the port closed.
HciLink::HciLink(const std::string& portPath) {
    if (!port_.Open(portPath) || !port_.Configure() || !port_.SetTimeouts())
        port_.Close();
}

bool HciLink::Send(std::uint16_t opcode, const std::vector<std::uint8_t>& params) {
    // Packet type 1, the opcode low byte first, then the length: opcode 0x0C03 without parameters
    // goes out as 01 03 0C 00. The length is one byte, so params may hold at most 255.
    std::vector<std::uint8_t> packet{0x01, static_cast<std::uint8_t>(opcode & 0xFF),
                                     static_cast<std::uint8_t>(opcode >> 8),
                                     static_cast<std::uint8_t>(params.size())};
    packet.insert(packet.end(), params.begin(), params.end());
    std::size_t sent = 0;
    return port_.Write(packet.data(), packet.size(), sent) && sent == packet.size();
}

std::optional<HciEvent> HciLink::ReadEvent() {
    std::uint8_t header[3];
    std::size_t received = 0;
    // An event starts with packet type 4, its code and its parameter length.
    if (!port_.Read(header, 3, received) || received != 3 || header[0] != 0x04)
        return std::nullopt;
    HciEvent event{header[1], std::vector<std::uint8_t>(header[2])};
    // An event without parameters is complete after its header, so nothing more is read.
    if (header[2] != 0 &&
        (!port_.Read(event.params.data(), header[2], received) || received != header[2]))
        return std::nullopt;
    return event;
}

std::optional<HciEvent> HciLink::Command(std::uint16_t opcode,
                                         const std::vector<std::uint8_t>& params) {
    if (!Send(opcode, params))
        return std::nullopt;
    // Takes the next event on the line without matching it to the opcode, so earlier events must
    // have been read already.
    return ReadEvent();
}

std::optional<std::vector<std::uint8_t>> HciLink::ReadRaw(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t received = 0;
    if (!port_.Read(bytes.data(), count, received))
        return std::nullopt;
    // Cut to what was received, so a short read does not pass off zero padding as data.
    bytes.resize(received);
    return bytes;
}

std::vector<std::uint8_t> Le32Bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::vector<std::uint8_t> WriteRegisterParams(std::uint32_t address, std::uint16_t value) {
    std::vector<std::uint8_t> params = Le32Bytes(address);
    params.push_back(static_cast<std::uint8_t>(value & 0xFF));
    params.push_back(static_cast<std::uint8_t>(value >> 8));
    return params;
}

std::vector<std::uint8_t> WriteMemoryParams(std::uint32_t address, std::uint32_t value) {
    std::vector<std::uint8_t> params = Le32Bytes(address);
    // The byte count, which gives the same layout as WriteBlockParams with four bytes of data.
    params.push_back(4);
    std::vector<std::uint8_t> bytes = Le32Bytes(value);
    params.insert(params.end(), bytes.begin(), bytes.end());
    return params;
}

std::vector<std::uint8_t> WriteBlockParams(std::uint32_t address,
                                           const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> params = Le32Bytes(address);
    // The count is a single byte, so data must not exceed 255 bytes.
    params.push_back(static_cast<std::uint8_t>(data.size()));
    params.insert(params.end(), data.begin(), data.end());
    return params;
}

std::vector<std::uint8_t> ReadBlockParams(std::uint32_t address, std::uint8_t count) {
    std::vector<std::uint8_t> params = Le32Bytes(address);
    params.push_back(count);
    return params;
}

// The address, then sixteen zero bytes. Built at its full size first: growing the four-byte
// vector made GCC 12 at -O3 warn of an out-of-bounds copy that cannot happen.
std::vector<std::uint8_t> GotoParams(std::uint32_t address) {
    std::vector<std::uint8_t> params(20, 0);
    std::vector<std::uint8_t> addressBytes = Le32Bytes(address);
    std::copy(addressBytes.begin(), addressBytes.end(), params.begin());
    return params;
}

std::vector<std::uint8_t> ProgramParams(std::uint32_t address,
                                        const std::vector<std::uint8_t>& data, bool spoilChecksum) {
    std::vector<std::uint8_t> params = WriteBlockParams(address, data);
    // The checksum is the XOR of the address, count and data bytes. Starting from 1 flips its
    // lowest bit, which makes it wrong whatever the data.
    std::uint8_t checksum = spoilChecksum ? 0x01 : 0x00;
    for (std::uint8_t byte : params)
        checksum ^= byte;
    params.push_back(checksum);
    return params;
}
