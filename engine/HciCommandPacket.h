#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// An HCI command packet as sent on the UART: indicator 0x01, the opcode low byte first, the
// parameter length and the parameters.
class HciCommandPacket {
  public:
    explicit HciCommandPacket(std::uint16_t opcode);

    HciCommandPacket& Byte(std::uint8_t value);
    HciCommandPacket& Word32(std::uint32_t value); // little-endian
    HciCommandPacket& Bytes(const std::uint8_t* data, std::size_t count);

    const std::uint8_t* Data() const { return bytes_.data(); }
    std::uint16_t Size() const { return static_cast<std::uint16_t>(bytes_.size()); }
    std::uint16_t Opcode() const { return static_cast<std::uint16_t>(bytes_[1] | bytes_[2] << 8); }

  private:
    std::vector<std::uint8_t> bytes_;
};

namespace HciOpcode {
constexpr std::uint16_t Reset = 0x0C03;
constexpr std::uint16_t ReadLocalVersion = 0x1001;
constexpr std::uint16_t WriteHardwareRegister = 0xFF01;
constexpr std::uint16_t WriteMemory = 0xFF03;
constexpr std::uint16_t ReadMemoryBlock = 0xFF04;
constexpr std::uint16_t WriteMemoryBlock = 0xFF05;
constexpr std::uint16_t ExecutePatch = 0xFF10;
constexpr std::uint16_t GotoAddress = 0xFF83;
constexpr std::uint16_t WaitFlashBusy = 0xFFE0;
constexpr std::uint16_t ProgramMemoryBlock = 0xFFE1;
} // namespace HciOpcode
