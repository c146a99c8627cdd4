/*
 * Directs the JTAG operations into the engine's SVF port, so that work on the device becomes a
 * file. Reads are refused up front by RefusalOf and again in ReadMemoryBlock.
 */
#include "engine/SvfLink.h"

#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/RunningPercentage.h"
#include "engine/SequencePlan.h"

namespace {

constexpr const char* kCannotRead = "ERROR - An SVF file cannot read from the device.";

} // namespace

bool SvfLink::Open(Engine& engine, PortSelection, const std::string&) const {
    // Handing over svfPort is what makes the JTAG code write to the file.
    return engine.OpenJtag(0, &engine.svfPort);
}

const char* SvfLink::RefusalOf(const SequencePlan& plan) const {
    return plan.ReadsDevice() ? kCannotRead : nullptr;
}

// Names DeviceLink's version outright, so no override in JtagLink is used.
void SvfLink::QueryVersion(Engine& engine, const OperationParameters& parameters) const {
    DeviceLink::QueryVersion(engine, parameters);
}

bool SvfLink::ReadMemoryBlock(Engine&, std::uint8_t*, std::uint32_t, std::uint8_t) const {
    CFlashProgrammerGuiInterface::Instance().AddMessage(kCannotRead);
    return false;
}

bool SvfLink::ProgramMemoryBlock(Engine& engine, std::uint8_t count, std::uint32_t address,
                                 const std::uint8_t* data) const {
    return engine.ProgramSvfMemory(count, address, data);
}

bool SvfLink::WaitForErase(Engine& engine, std::uint16_t timeoutSeconds) const {
    // The percentage goes unused, as the wait is written once and nothing is polled.
    return engine.WaitForEraseWith([&engine, timeoutSeconds](RunningPercentage&) {
        return engine.WaitSvfErase(timeoutSeconds);
    });
}

// The mismatch count stays untouched: differences only show when the file is played.
bool SvfLink::VerifyWindow(Engine& engine, std::uint32_t address,
                           std::span<const std::uint8_t> fileBytes, int&) const {
    return engine.CheckWindowInFile(address, fileBytes);
}

// Like the script, the SVF file is the only product of its mode.
bool SvfLink::SaveProduct(Engine& engine) const {
    return engine.SaveSvf();
}
