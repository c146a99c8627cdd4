// The memory and register commands, in the form of the open port. Script File mode writes
// tester script lines; what that script cannot express leaves a not-supported text.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "ScriptText.h"

#include <chrono>
#include <thread>

namespace {

constexpr std::uint32_t kLoaderEntry = 0x00086001;

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

} // namespace

bool CFlashProgrammerHciInterface::WriteHardwareRegister(std::uint32_t address,
                                                         std::uint16_t value) {
    lastRegisterAddress = address;
    lastRegisterValue = value;
    switch (portType) {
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

bool CFlashProgrammerHciInterface::ReadMemoryBlock(std::uint8_t*, std::uint32_t, std::uint8_t) {
    switch (portType) {
    case PortType::Script:
        lastErrorText = "Send_HCI_VS_Read_Memory_Block not supported";
        return false;
    default:
        return false;
    }
}

bool CFlashProgrammerHciInterface::WriteMemoryBlock(const std::uint8_t* data, std::uint8_t count,
                                                    std::uint32_t address) {
    switch (portType) {
    case PortType::Script:
        scriptText +=
            FormatText("Send_HCI_VS_Write_Memory_Block 0xFF05, 0x%08x, 0x%02x, \"%s\"\r\n", address,
                       count, BytesToHexText(data, count).c_str());
        scriptText += "Wait_HCI_Command_Complete_VS_Write_Memory_Block_Event 5000, any, "
                      "HCI_VS_Write_Memory_Block, 0x00\r\n\r\n";
        return true;
    default:
        // Without an open serial line the packet cannot go out.
        Bridge().AddMessage("ERROR in response to HCI_Write_Memory_Block");
        return false;
    }
}

bool CFlashProgrammerHciInterface::ProgramMemoryBlock(std::uint8_t, std::uint32_t,
                                                      const std::uint8_t*) {
    switch (portType) {
    case PortType::Script:
        lastErrorText = "Send_HCI_VS_Program_Memory_Block not supported";
        return false;
    default:
        return false;
    }
}

bool CFlashProgrammerHciInterface::JumpToLoader() {
    if (portType == PortType::Script) {
        scriptText +=
            FormatText("Send_HCI_VS_Goto_Address 0xFF83, 0x%08x, 0, 0, 0, 0\r\n", kLoaderEntry);
        scriptText += "Sleep 300\r\n\r\n";
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return true;
}
