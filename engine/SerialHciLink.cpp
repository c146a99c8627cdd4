/*
 * Carries the device operations over the serial port by passing each one to the engine's serial or
 * HCI routine. The code here keeps nothing between calls: the port and the exchange with the board
 * belong to the engine handed in. Only the erase wait adds a step, a command sent ahead of the
 * polling.
 */
#include "engine/SerialHciLink.h"

#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/RunningPercentage.h"

// The port selection is left unnamed because the serial device's name alone picks the port.
bool SerialHciLink::Open(Engine& engine, PortSelection, const std::string& serialDevice) const {
    return engine.OpenSerial(serialDevice);
}

void SerialHciLink::Close(Engine& engine) const {
    engine.serialPort.Close();
}

void SerialHciLink::QueryVersion(Engine& engine, const OperationParameters& parameters) const {
    engine.QuerySerialVersion(parameters);
}

bool SerialHciLink::PrepareDevice(Engine& engine, const OperationParameters& parameters) const {
    return engine.PrepareSerialDevice(parameters);
}

bool SerialHciLink::WriteHardwareRegister(Engine& engine, std::uint32_t address,
                                          std::uint16_t value) const {
    return engine.WriteSerialRegister(address, value);
}

// The count is eight bits wide, so one call covers at most 255 bytes and longer ranges must be cut
// up by the caller.
bool SerialHciLink::ReadMemoryBlock(Engine& engine, std::uint8_t* destination,
                                    std::uint32_t address, std::uint8_t count) const {
    return engine.ReadSerialMemory(destination, address, count);
}

bool SerialHciLink::WriteMemoryBlock(Engine& engine, const std::uint8_t* data, std::uint8_t count,
                                     std::uint32_t address) const {
    return engine.SendWriteMemoryBlock(data, count, address);
}

bool SerialHciLink::ProgramMemoryBlock(Engine& engine, std::uint8_t count, std::uint32_t address,
                                       const std::uint8_t* data) const {
    return engine.ProgramSerialMemory(count, address, data);
}

bool SerialHciLink::JumpToLoader(Engine& engine) const {
    return engine.SendJumpToLoader();
}

// The board holds back its answer to Wait Flash Busy until the erase ends; each poll waits up
// to a second for it.
bool SerialHciLink::WaitForErase(Engine& engine, std::uint16_t timeoutSeconds) const {
    return engine.WaitForEraseWith([&engine, timeoutSeconds](RunningPercentage& percentage) {
        // Sent inside the callback, before polling starts, because the awaited answer belongs to
        // this command; without it there would be nothing for HciEraseDone to find.
        engine.SendPacket(HciCommandPacket(HciOpcode::WaitFlashBusy));
        return engine.PollErase(
            timeoutSeconds, [&engine] { return engine.HciEraseDone(); },
            "Did not receive HCH_VS_WAIT_FLASH_BUSY_COMPLETE_EVENT", percentage);
    });
}
