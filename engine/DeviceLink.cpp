#include "engine/DeviceLink.h"

#include "engine/CFlashProgrammerHciInterface.h"

bool DeviceLink::NotSupported(Engine& engine, const char* text) {
    engine.lastErrorText = text;
    return false;
}

void DeviceLink::QueryVersion(Engine& engine, const OperationParameters&) const {
    engine.EndFailed();
}

bool DeviceLink::ReadMemoryBlock(Engine& engine, std::uint8_t*, std::uint32_t, std::uint8_t) const {
    return NotSupported(engine, "Send_HCI_VS_Read_Memory_Block not supported");
}

bool DeviceLink::ProgramMemoryBlock(Engine& engine, std::uint8_t, std::uint32_t,
                                    const std::uint8_t*) const {
    return NotSupported(engine, "Send_HCI_VS_Program_Memory_Block not supported");
}

bool DeviceLink::WaitForErase(Engine& engine, std::uint16_t) const {
    return NotSupported(engine, "Send_HCI_Wait_Flush_Busy not supported");
}

bool DeviceLink::VerifyWindow(Engine& engine, std::uint32_t address,
                              std::span<const std::uint8_t> fileBytes, int& mismatches) const {
    return engine.CompareReadWindow(address, fileBytes, mismatches);
}
