#include "engine/ScriptFileLink.h"

#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/ScriptText.h"

bool ScriptFileLink::Open(Engine&, PortSelection, const std::string&) const {
    return true;
}

void ScriptFileLink::QueryVersion(Engine& engine, const OperationParameters&) const {
    engine.EndSuccessfully();
}

// The script carries the loader of the usual device family and its start.
bool ScriptFileLink::PrepareDevice(Engine& engine, const OperationParameters&) const {
    if (!engine.UploadBootLoader("Vantorel3.hex")) {
        engine.EndFailed(true);
        return false;
    }
    engine.StartLoader(4, 0, 0);
    return true;
}

bool ScriptFileLink::WriteHardwareRegister(Engine& engine, std::uint32_t address,
                                           std::uint16_t value) const {
    engine.scriptText += FormatText(
        "Send_HCI_VS_Write_Hardware_Register 0xFF01, 0x%08x, 0x%04x\r\n", address, value);
    engine.scriptText += "Wait_HCI_Command_Complete_VS_Write_Hardware_Register_Event 5000, any, "
                         "HCI_VS_Write_Hardware_Register, 0x00\r\n\r\n";
    return true;
}

bool ScriptFileLink::WriteMemoryBlock(Engine& engine, const std::uint8_t* data, std::uint8_t count,
                                      std::uint32_t address) const {
    engine.scriptText +=
        FormatText("Send_HCI_VS_Write_Memory_Block 0xFF05, 0x%08x, 0x%02x, \"%s\"\r\n", address,
                   count, BytesToHexText(data, count).c_str());
    engine.scriptText += "Wait_HCI_Command_Complete_VS_Write_Memory_Block_Event 5000, any, "
                         "HCI_VS_Write_Memory_Block, 0x00\r\n\r\n";
    return true;
}

bool ScriptFileLink::JumpToLoader(Engine& engine) const {
    engine.scriptText +=
        FormatText("Send_HCI_VS_Goto_Address 0xFF83, 0x%08x, 0, 0, 0, 0\r\n", Engine::kLoaderEntry);
    engine.scriptText += "Sleep 300\r\n\r\n";
    return true;
}
