#pragma once

#include <cstdint>
#include <vector>

// HCI over the UART transport: the packet indicators, the opcodes the board knows, and the two
// events it sends.
namespace hci {

constexpr std::uint8_t kCommandIndicator = 0x01;
constexpr std::uint8_t kEventIndicator = 0x04;
constexpr std::uint8_t kCommandComplete = 0x0E;
constexpr std::uint8_t kHardwareError = 0x10;
constexpr std::uint8_t kVendorSpecific = 0xFF;

constexpr std::uint16_t kReset = 0x0C03;
constexpr std::uint16_t kReadLocalVersion = 0x1001;
constexpr std::uint16_t kWriteHardwareRegister = 0xFF01;
constexpr std::uint16_t kWriteMemory = 0xFF03;
constexpr std::uint16_t kReadMemoryBlock = 0xFF04;
constexpr std::uint16_t kWriteMemoryBlock = 0xFF05;
constexpr std::uint16_t kExecutePatch = 0xFF10;
constexpr std::uint16_t kGotoAddress = 0xFF83;
constexpr std::uint16_t kWaitFlashBusy = 0xFFE0;
constexpr std::uint16_t kProgramMemoryBlock = 0xFFE1;

constexpr std::uint8_t kStatusSuccess = 0x00;
constexpr std::uint8_t kStatusUnknownCommand = 0x01;
constexpr std::uint8_t kStatusHardwareFailure = 0x03;
constexpr std::uint8_t kStatusCommandDisallowed = 0x0C;
constexpr std::uint8_t kStatusInvalidParameters = 0x12;

// 04 0E len, one command allowed, the opcode, the status, then the return parameters.
std::vector<std::uint8_t> CommandComplete(std::uint16_t opcode, std::uint8_t status,
                                          const std::vector<std::uint8_t>& returned = {});
// 04 10 01 code.
std::vector<std::uint8_t> HardwareError(std::uint8_t code);
// A Command Complete of opcode 0x0000: the controller takes the given number of commands.
std::vector<std::uint8_t> NoOperation(std::uint8_t credits);
// A vendor-specific event (code 0xFF) with a few parameter bytes.
std::vector<std::uint8_t> VendorEvent();

std::uint32_t Le32(const std::uint8_t* bytes);

} // namespace hci
