// The memory and register commands, in the form of the open port's link, and their HCI forms
// on the serial line.
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/DeviceLink.h"
#include "engine/HciCommandPacket.h"
#include "engine/ScriptText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

// Fails with the command's line when the answer is not a Command Complete with status 0. A
// command cut short by a stop request leaves the stop to be reported instead.
bool Reported(bool answeredWell, const char* failureLine) {
    if (!answeredWell && !Bridge().StopRequested())
        Bridge().AddMessage(failureLine);
    return answeredWell;
}

} // namespace

// Without an open port a command fails, or takes the serial path that fails without a line.
bool CFlashProgrammerHciInterface::WriteHardwareRegister(std::uint32_t address,
                                                         std::uint16_t value) {
    lastRegisterAddress = address;
    lastRegisterValue = value;
    const DeviceLink* link = FindDeviceLink(portType);
    return link && link->WriteHardwareRegister(*this, address, value);
}

bool CFlashProgrammerHciInterface::ReadMemoryBlock(std::uint8_t* destination, std::uint32_t address,
                                                   std::uint8_t count) {
    const DeviceLink* link = FindDeviceLink(portType);
    return link && link->ReadMemoryBlock(*this, destination, address, count);
}

bool CFlashProgrammerHciInterface::WriteMemoryBlock(const std::uint8_t* data, std::uint8_t count,
                                                    std::uint32_t address) {
    const DeviceLink* link = FindDeviceLink(portType);
    return link ? link->WriteMemoryBlock(*this, data, count, address)
                : SendWriteMemoryBlock(data, count, address);
}

bool CFlashProgrammerHciInterface::ProgramMemoryBlock(std::uint8_t count, std::uint32_t address,
                                                      const std::uint8_t* data) {
    const DeviceLink* link = FindDeviceLink(portType);
    return link && link->ProgramMemoryBlock(*this, count, address, data);
}

bool CFlashProgrammerHciInterface::JumpToLoader() {
    const DeviceLink* link = FindDeviceLink(portType);
    return link ? link->JumpToLoader(*this) : SendJumpToLoader();
}

bool CFlashProgrammerHciInterface::WriteSerialRegister(std::uint32_t address, std::uint16_t value) {
    HciCommandPacket packet(HciOpcode::WriteHardwareRegister);
    packet.Word32(address).Byte(static_cast<std::uint8_t>(value)).Byte(value >> 8);
    if (Reported(SendAndCheck(packet), "ERROR in response to HCI_VS_Write_Hardware_Register"))
        return true;
    ClosePort();
    return false;
}

bool CFlashProgrammerHciInterface::ReadSerialMemory(std::uint8_t* destination,
                                                    std::uint32_t address, std::uint8_t count) {
    std::uint8_t length = 0;
    std::array<std::uint8_t, 255> answer{};
    if (!SendPacket(HciCommandPacket(HciOpcode::ReadMemoryBlock).Word32(address).Byte(count)) ||
        !AnsweredWell(HciOpcode::ReadMemoryBlock, length, answer.data()))
        return false;
    // Fewer bytes (or none) than asked fail the read: the destination's old bytes must
    // never pass for the device's.
    int received = length - 4;
    if (received != count) {
        Bridge().AddMessage(
            FormatText("Error: Memory Length Requested(= %d) != Received(=%d)", count, received));
        return false;
    }
    std::copy_n(answer.begin() + 4, count, destination);
    return true;
}

bool CFlashProgrammerHciInterface::SendWriteMemoryBlock(const std::uint8_t* data,
                                                        std::uint8_t count, std::uint32_t address) {
    HciCommandPacket packet(HciOpcode::WriteMemoryBlock);
    packet.Word32(address).Byte(count).Bytes(data, count);
    return Reported(SendAndCheck(packet), "ERROR in response to HCI_Write_Memory_Block");
}

// The checksum is the exclusive-or of the address bytes, the count and the data.
bool CFlashProgrammerHciInterface::ProgramSerialMemory(std::uint8_t count, std::uint32_t address,
                                                       const std::uint8_t* data) {
    std::uint8_t checksum = count;
    for (int shift = 0; shift < 32; shift += 8)
        checksum ^= static_cast<std::uint8_t>(address >> shift);
    for (std::uint8_t i = 0; i < count; ++i)
        checksum ^= data[i];
    HciCommandPacket packet(HciOpcode::ProgramMemoryBlock);
    packet.Word32(address).Byte(count).Bytes(data, count).Byte(checksum);
    return Reported(SendAndCheck(packet), "ERROR in response to HCI_Program_Memory_Block");
}

bool CFlashProgrammerHciInterface::WriteMemory(std::uint32_t address, std::uint32_t value) {
    HciCommandPacket packet(HciOpcode::WriteMemory);
    // The 4 is the size of the value in bytes; address, count and data follow the same layout as
    // in WriteMemoryBlock.
    packet.Word32(address).Byte(4).Word32(value);
    return Reported(SendAndCheck(packet), "ERROR in response to HCI_VS_Write_Memory");
}

bool CFlashProgrammerHciInterface::ExecutePatch() {
    return Reported(SendAndCheck(HciCommandPacket(HciOpcode::ExecutePatch).Byte(0)),
                    "ERROR in response to HCI_VS_Execute_Patch");
}

bool CFlashProgrammerHciInterface::GotoAddress(std::uint32_t address) {
    // This waits for the answer to the jump, whereas JumpToLoader sends the same kind of packet
    // and does not.
    return Reported(SendAndCheck(GotoPacket(address)), "ERROR in response to HCI_VS_Goto_Address");
}

HciCommandPacket CFlashProgrammerHciInterface::GotoPacket(std::uint32_t address) {
    HciCommandPacket packet(HciOpcode::GotoAddress);
    packet.Word32(address);
    // Sixteen zero bytes follow the address, so the packet always carries 20 parameter bytes.
    for (int i = 0; i < 16; ++i)
        packet.Byte(0);
    return packet;
}

// The loader takes over at once and never answers the jump.
bool CFlashProgrammerHciInterface::SendJumpToLoader() {
    SendPacket(GotoPacket(kLoaderEntry));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    events_.ControllerStarted();
    return true;
}
