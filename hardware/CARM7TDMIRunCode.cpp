// Code run on the core from debug state, and the comms channel it talks through.
#include "hardware/Arm7DebugCodes.h"
#include "hardware/CARM7TDMI.h"
#include "hardware/JtagScanPort.h"

using namespace arm7debug;

namespace {

constexpr std::size_t kMaxCodeRegisters = 12;
constexpr std::uint32_t kEntryRegister = 1u << 12;

} // namespace

// The registers are loaded as the halfword stores load theirs; R12 takes the entry, so that
// MOV PC, R12 at system speed sends the core there as RestartAtZero sends it to 0. A
// watchpoint with the address's two low bits masked stops the fetch of the exit instruction.
int CARM7TDMI::RunCode(std::uint32_t entry, std::uint32_t exit,
                       std::span<const std::uint32_t> registers) {
    if (registers.size() > kMaxCodeRegisters || !port)
        return 0;
    WriteIceRegister(kWatchpoint1ControlValue, kDisabled);
    WriteIceRegister(kWatchpoint0ControlValue, kDisabled);
    WriteIceRegister(kWatchpoint0AddressValue, exit);
    WriteIceRegister(kWatchpoint0AddressMask, 3);
    WriteIceRegister(kWatchpoint0DataMask, 0xFFFFFFFF);
    WriteIceRegister(kWatchpoint0ControlMask, kFetchOnlyMask);
    WriteIceRegister(kWatchpoint0ControlValue, kFetch);
    WriteDebugControl(kInterruptsDisabled);
    SelectChainOneForInstructions();
    auto list = static_cast<std::uint32_t>((1u << registers.size()) - 1) | kEntryRegister;
    ExecuteAll({kLoadMultiple | list, kNop, kNop});
    for (std::uint32_t value : registers)
        ExecuteInstruction(value, false, true);
    ExecuteAll({entry, kNop});
    ExecuteInstruction(kNop, true, true);
    ExecuteInstruction(kMovePcR12, false, true);
    port->ScanIR(kRestart, true);
    return 1;
}

void CARM7TDMI::SendComms(std::span<const std::uint32_t> words) {
    if (!port)
        return;
    SelectScanChain(2);
    port->ScanIR(kIntest, false);
    for (std::uint32_t word : words) {
        std::uint32_t bits[2] = {word, kCommsData | kIceWrite};
        port->ScanDR(kIceRegisterBits, bits, nullptr, false);
    }
}

std::optional<std::uint32_t> CARM7TDMI::ReceiveComms(std::chrono::steady_clock::time_point deadline,
                                                     const std::function<bool()>& stop,
                                                     int* polls) {
    if (!port)
        return std::nullopt;
    for (int poll = 1; !port->Failed() && !stop() && std::chrono::steady_clock::now() < deadline;
         ++poll) {
        if (polls)
            *polls = poll;
        if (ReadIceRegister(kCommsControl) & kCoreWrote)
            return ReadIceRegister(kCommsData);
    }
    return std::nullopt;
}

int CARM7TDMI::WaitUntilHalted() {
    std::optional<std::uint32_t> status = WaitForStatus(kDebugAcknowledge);
    WriteDebugControl(kInterruptsDisabled);
    WriteIceRegister(kWatchpoint0ControlValue, kDisabled);
    return status ? 1 : 0;
}

void CARM7TDMI::IdleWhileRunning(int clocks) {
    port->WaitClocks(static_cast<std::uint64_t>(clocks));
}
