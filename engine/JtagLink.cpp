#include "engine/JtagLink.h"

#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/RunningPercentage.h"

bool JtagLink::Open(Engine& engine, PortSelection selection, const std::string&) const {
    return engine.OpenJtag(selection >> 16);
}

void JtagLink::Close(Engine& engine) const {
    engine.jtag->Stop();
}

// Not a failure: the port has no version to give.
void JtagLink::QueryVersion(Engine& engine, const OperationParameters&) const {
    CFlashProgrammerGuiInterface::Instance().AddMessage("Cannot read version on JTAG mode");
    engine.ClosePort();
    CFlashProgrammerGuiInterface::Instance().EndOperation();
}

// Opening the cable halted the core; its memory is reachable as it stands.
bool JtagLink::PrepareDevice(Engine&, const OperationParameters&) const {
    return true;
}

bool JtagLink::WriteHardwareRegister(Engine& engine, std::uint32_t address,
                                     std::uint16_t value) const {
    return engine.JtagAccessSucceeded(engine.arm.WriteMemory(address, value, 2) == 1, address);
}

bool JtagLink::ReadMemoryBlock(Engine& engine, std::uint8_t* destination, std::uint32_t address,
                               std::uint8_t count) const {
    return engine.ReadJtagMemory(destination, address, count);
}

// A RAM load and the loader's start have no JTAG form: they take the serial path, which
// fails without an open line.
bool JtagLink::WriteMemoryBlock(Engine& engine, const std::uint8_t* data, std::uint8_t count,
                                std::uint32_t address) const {
    return engine.SendWriteMemoryBlock(data, count, address);
}

bool JtagLink::ProgramMemoryBlock(Engine& engine, std::uint8_t count, std::uint32_t address,
                                  const std::uint8_t* data) const {
    return engine.ProgramJtagMemory(count, address, data);
}

bool JtagLink::JumpToLoader(Engine& engine) const {
    return engine.SendJumpToLoader();
}

// The flash's status bits, every 10 ms.
bool JtagLink::WaitForErase(Engine& engine, std::uint16_t timeoutSeconds) const {
    return engine.WaitForEraseWith([&engine, timeoutSeconds](RunningPercentage& percentage) {
        return engine.PollErase(
            timeoutSeconds * 1000u / 10, [&engine] { return engine.JtagEraseDone(); },
            "Timeout while waiting for response", percentage);
    });
}
