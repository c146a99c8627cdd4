// The memory and register commands, in the form of the open port. Script File mode writes
// tester script lines; what that script cannot express leaves a not-supported text.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "HciCommandPacket.h"
#include "ScriptText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {

constexpr std::uint32_t kLoaderEntry = 0x00086001;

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

bool CFlashProgrammerHciInterface::WriteHardwareRegister(std::uint32_t address,
                                                         std::uint16_t value) {
    lastRegisterAddress = address;
    lastRegisterValue = value;
    switch (portType) {
    case PortType::Serial: {
        HciCommandPacket packet(HciOpcode::WriteHardwareRegister);
        packet.Word32(address).Byte(static_cast<std::uint8_t>(value)).Byte(value >> 8);
        if (Reported(SendAndCheck(packet), "ERROR in response to HCI_VS_Write_Hardware_Register"))
            return true;
        ClosePort();
        return false;
    }
    case PortType::Jtag:
    case PortType::Svf:
        return JtagAccessSucceeded(arm.WriteMemory(address, value, 2) == 1, address);
    case PortType::Script:
        scriptText += FormatText("Send_HCI_VS_Write_Hardware_Register 0xFF01, 0x%08x, 0x%04x\r\n",
                                 address, value);
        scriptText += "Wait_HCI_Command_Complete_VS_Write_Hardware_Register_Event 5000, any, "
                      "HCI_VS_Write_Hardware_Register, 0x00\r\n\r\n";
        return true;
    default:
        return false;
    }
}

bool CFlashProgrammerHciInterface::ReadMemoryBlock(std::uint8_t* destination, std::uint32_t address,
                                                   std::uint8_t count) {
    switch (portType) {
    case PortType::Serial: {
        std::uint8_t length = 0;
        std::array<std::uint8_t, 255> answer{};
        if (!SendPacket(HciCommandPacket(HciOpcode::ReadMemoryBlock).Word32(address).Byte(count)) ||
            !AnsweredWell(HciOpcode::ReadMemoryBlock, length, answer.data()))
            return false;
        // Fewer bytes (or none) than asked fail the read: the destination's old bytes must
        // never pass for the device's.
        int received = length - 4;
        if (received != count) {
            Bridge().AddMessage(FormatText("Error: Memory Length Requested(= %d) != Received(=%d)",
                                           count, received));
            return false;
        }
        std::copy_n(answer.begin() + 4, count, destination);
        return true;
    }
    case PortType::Jtag:
        return ReadJtagMemory(destination, address, count);
    case PortType::Svf:
        Bridge().AddMessage("ERROR - An SVF file cannot read from the device.");
        return false;
    case PortType::Script:
        lastErrorText = "Send_HCI_VS_Read_Memory_Block not supported";
        return false;
    default:
        return false;
    }
}

bool CFlashProgrammerHciInterface::WriteMemoryBlock(const std::uint8_t* data, std::uint8_t count,
                                                    std::uint32_t address) {
    if (portType == PortType::Script) {
        scriptText +=
            FormatText("Send_HCI_VS_Write_Memory_Block 0xFF05, 0x%08x, 0x%02x, \"%s\"\r\n", address,
                       count, BytesToHexText(data, count).c_str());
        scriptText += "Wait_HCI_Command_Complete_VS_Write_Memory_Block_Event 5000, any, "
                      "HCI_VS_Write_Memory_Block, 0x00\r\n\r\n";
        return true;
    }
    // Every other port takes the serial path; without an open line the write fails.
    HciCommandPacket packet(HciOpcode::WriteMemoryBlock);
    packet.Word32(address).Byte(count).Bytes(data, count);
    return Reported(SendAndCheck(packet), "ERROR in response to HCI_Write_Memory_Block");
}

// The checksum is the exclusive-or of the address bytes, the count and the data.
bool CFlashProgrammerHciInterface::ProgramMemoryBlock(std::uint8_t count, std::uint32_t address,
                                                      const std::uint8_t* data) {
    switch (portType) {
    case PortType::Serial: {
        std::uint8_t checksum = count;
        for (int shift = 0; shift < 32; shift += 8)
            checksum ^= static_cast<std::uint8_t>(address >> shift);
        for (std::uint8_t i = 0; i < count; ++i)
            checksum ^= data[i];
        HciCommandPacket packet(HciOpcode::ProgramMemoryBlock);
        packet.Word32(address).Byte(count).Bytes(data, count).Byte(checksum);
        return Reported(SendAndCheck(packet), "ERROR in response to HCI_Program_Memory_Block");
    }
    case PortType::Jtag:
        return ProgramJtagMemory(count, address, data);
    case PortType::Svf:
        return ProgramSvfMemory(count, address, data);
    case PortType::Script:
        lastErrorText = "Send_HCI_VS_Program_Memory_Block not supported";
        return false;
    default:
        return false;
    }
}

bool CFlashProgrammerHciInterface::WriteMemory(std::uint32_t address, std::uint32_t value) {
    HciCommandPacket packet(HciOpcode::WriteMemory);
    packet.Word32(address).Byte(4).Word32(value);
    return Reported(SendAndCheck(packet), "ERROR in response to HCI_VS_Write_Memory");
}

bool CFlashProgrammerHciInterface::ExecutePatch() {
    return Reported(SendAndCheck(HciCommandPacket(HciOpcode::ExecutePatch).Byte(0)),
                    "ERROR in response to HCI_VS_Execute_Patch");
}

bool CFlashProgrammerHciInterface::GotoAddress(std::uint32_t address) {
    return Reported(SendAndCheck(GotoPacket(address)), "ERROR in response to HCI_VS_Goto_Address");
}

HciCommandPacket CFlashProgrammerHciInterface::GotoPacket(std::uint32_t address) {
    HciCommandPacket packet(HciOpcode::GotoAddress);
    packet.Word32(address);
    for (int i = 0; i < 16; ++i)
        packet.Byte(0);
    return packet;
}

// The loader takes over at once and never answers the jump.
bool CFlashProgrammerHciInterface::JumpToLoader() {
    if (portType == PortType::Script) {
        scriptText +=
            FormatText("Send_HCI_VS_Goto_Address 0xFF83, 0x%08x, 0, 0, 0, 0\r\n", kLoaderEntry);
        scriptText += "Sleep 300\r\n\r\n";
        return true;
    }
    SendPacket(GotoPacket(kLoaderEntry));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    events_.ControllerStarted();
    return true;
}
