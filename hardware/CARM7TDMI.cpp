#include "hardware/CARM7TDMI.h"

#include "hardware/Arm7DebugCodes.h"
#include "hardware/JtagScanPort.h"

#include <algorithm>
#include <vector>

using namespace arm7debug;

namespace {

// LDR R0, [PC]; NOP; NOP; the word 0 for the load; NOP (its internal cycle); BX R0; NOP; NOP -
// each Thumb instruction in both halfwords, so that either half the core fetches holds it. The
// core leaves Thumb state for ARM state at address 0, word-aligned whatever halfword it halted
// at (a BX PC from a halfword-aligned address lands between words, and a load relative to the
// PC then reads a rotated word).
constexpr std::uint32_t kThumbToArm[] = {0x48004800, 0x46C046C0, 0x46C046C0, 0x00000000,
                                         0x46C046C0, 0x47004700, 0x46C046C0, 0x46C046C0};

// The 33-bit word-and-breakpoint quantity end to end: the breakpoint bit goes first, then
// word bits 31 down to 0.
void ReverseChainOne(std::uint32_t word, bool breakpoint, std::uint32_t* bits) {
    bits[0] = breakpoint ? 1 : 0;
    bits[1] = 0;
    for (int i = 0; i < 32; ++i) {
        if (word >> i & 1) {
            int position = 32 - i;
            bits[position / 32] |= 1u << (position % 32);
        }
    }
}

std::uint64_t ChainOneBits(std::uint32_t word, bool breakpoint) {
    std::uint32_t bits[2];
    ReverseChainOne(word, breakpoint, bits);
    return bits[0] | std::uint64_t{bits[1]} << 32;
}

} // namespace

void CARM7TDMI::SelectScanChain(int chain) {
    if (chain == selectedScanChain_)
        return;
    if (port)
        port->ScanSelection(kScanN, 4, static_cast<std::uint32_t>(chain));
    selectedScanChain_ = chain;
}

// The six bits nearest TDI are the address and the read/write bit; their Update-DR starts the
// read, and the next capture holds the value. Inside a capture group the value arrives when
// the group ends.
void CARM7TDMI::ReadIceRegisterInto(std::uint32_t address, std::uint32_t* value) {
    SelectScanChain(2);
    port->ScanIR(kIntest, false);
    std::uint32_t request = address & 0x1F;
    port->ScanDR(kIceAddressBits, &request, nullptr, false);
    port->ScanDR(32, nullptr, value, false);
}

std::uint32_t CARM7TDMI::ReadIceRegister(std::uint32_t address) {
    if (!port) {
        SelectScanChain(2);
        return 0;
    }
    std::uint32_t value = 0;
    ReadIceRegisterInto(address, &value);
    return value;
}

int CARM7TDMI::WriteIceRegister(std::uint32_t address, std::uint32_t value) {
    SelectScanChain(2);
    if (!port)
        return 0;
    port->ScanIR(kIntest, false);
    std::uint32_t bits[2] = {value, (address & 0x1F) | kIceWrite};
    port->ScanDR(kIceRegisterBits, bits, nullptr, false);
    return 0;
}

std::uint32_t CARM7TDMI::ReadIdCode() {
    if (!port)
        return 0;
    port->ScanIR(kIdcode, false);
    std::uint32_t idCode = 0;
    port->ScanDR(32, nullptr, &idCode, false);
    return idCode;
}

void CARM7TDMI::ScanChainOneRaw(std::uint32_t word, bool breakpoint, bool toIdle,
                                std::uint32_t* raw) {
    std::uint32_t bits[2];
    ReverseChainOne(word, breakpoint, bits);
    port->ScanDR(kChainOneBits, bits, raw, toIdle);
}

// The first bit out is the breakpoint bit, the next 32 are data bits 31 down to 0.
std::uint32_t CARM7TDMI::DataFromRaw(const std::uint32_t* raw) {
    lastBreakpointBit_ = raw[0] & 1;
    return DataBitsFromRaw(raw);
}

std::uint32_t CARM7TDMI::DataBitsFromRaw(const std::uint32_t* raw) {
    std::uint32_t data = 0;
    for (int i = 0; i < 32; ++i) {
        int position = 32 - i;
        if (raw[position / 32] >> (position % 32) & 1)
            data |= 1u << i;
    }
    return data;
}

void CARM7TDMI::ExecuteInstruction(std::uint32_t word, bool breakpoint, bool toIdle) {
    if (port)
        ScanChainOneRaw(word, breakpoint, toIdle, nullptr);
}

std::uint32_t CARM7TDMI::ExecuteInstructionCapture(std::uint32_t word, bool breakpoint,
                                                   bool toIdle) {
    if (!port)
        return 0;
    std::uint32_t raw[2] = {0, 0};
    ScanChainOneRaw(word, breakpoint, toIdle, raw);
    return DataFromRaw(raw);
}

void CARM7TDMI::WriteDebugControl(std::uint32_t value) {
    WriteIceRegister(kDebugControl, value);
    if (port)
        port->IdleClock();
}

std::uint32_t CARM7TDMI::ReadDebugStatus() {
    return ReadIceRegister(kDebugStatus);
}

void CARM7TDMI::SelectChainOneForInstructions() {
    SelectScanChain(1);
    if (port)
        port->ScanIR(kIntest, false);
}

void CARM7TDMI::ExecuteAll(std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t word : words)
        ExecuteInstruction(word, false, true);
}

std::optional<std::uint32_t> CARM7TDMI::WaitForStatus(std::uint32_t bits, std::uint32_t clearInFile,
                                                      int* reads) {
    const DrCheck check{bits, bits, 0, clearInFile};
    port->WaitBeforeCheck(kCheckWaitClocks);
    for (int read = 1; read <= kStatusReads && !port->Failed(); ++read) {
        SelectScanChain(2);
        port->ScanIR(kIntest, false);
        std::uint32_t request = kDebugStatus;
        port->ScanDR(kIceAddressBits, &request, nullptr, false);
        DrCapture status;
        port->ScanDRChecked(32, 0, check, status, false);
        if (reads)
            *reads = read;
        if (check.Matches(status.Bits()))
            return status.words[0];
    }
    lastFailure_ = Failure::NoAnswer;
    return std::nullopt;
}

// A core back by the first status read keeps the accesses counted quick.
bool CARM7TDMI::RunAtSystemSpeed() {
    port->ScanIR(kRestart, true);
    int reads = 0;
    bool back = WaitForStatus(kBackInDebugState, 0, &reads).has_value();
    quickAccesses_ = quickAccesses_ && reads == 1;
    return back;
}

// Watchpoint 0 set to match any instruction fetch stops the core at its next instruction. The
// core is then put in Supervisor mode with interrupts off, as after a reset, so that an abort
// shows as a change of mode. A core already halted (as an earlier run leaves it) is halted
// the same way, without a word: it is the usual state, not news to the user.
int CARM7TDMI::EnterDebugState() {
    lastFailure_ = Failure::None;
    quickAccesses_ = true;
    WriteIceRegister(kWatchpoint0ControlValue, kDisabled);
    WriteIceRegister(kWatchpoint1ControlValue, kDisabled);
    WriteIceRegister(kWatchpoint0AddressMask, 0xFFFFFFFF);
    WriteIceRegister(kWatchpoint0DataMask, 0xFFFFFFFF);
    WriteIceRegister(kWatchpoint0ControlMask, kFetchOnlyMask);
    WriteIceRegister(kWatchpoint0ControlValue, kAnyFetch);
    if (!port)
        return 1;
    std::optional<std::uint32_t> status = WaitForStatus(kDebugAcknowledge, kThumbState);
    WriteDebugControl(kInterruptsDisabled);
    WriteIceRegister(kWatchpoint0ControlValue, kDisabled);
    if (!status)
        return 0;
    if (*status & kThumbState) {
        std::fputs("THUM -> ARM\n", notes_);
        SelectChainOneForInstructions();
        for (std::uint32_t word : kThumbToArm)
            ExecuteInstruction(word, false, true);
    }
    EnterSupervisorMode();
    return 1;
}

void CARM7TDMI::EnterSupervisorMode() {
    SelectChainOneForInstructions();
    ExecuteAll({kSupervisorMode, kNop, kNop, kNop});
}

int CARM7TDMI::RestartAtZero() {
    WriteIceRegister(kWatchpoint0ControlValue, kDisabled);
    WriteIceRegister(kWatchpoint1ControlValue, kDisabled);
    WriteDebugControl(0);
    SelectChainOneForInstructions();
    ExecuteInstruction(kNop, true, true);
    ExecuteInstruction(kMovePcZero, false, true);
    if (port)
        port->ScanIR(kRestart, true);
    return 0;
}

// The breakpoint bit marks the instruction before each load: the core runs the instruction
// after the marked one at system speed once RESTART is reached, so the load reads memory and
// not the scan chain. Each load takes only the words asked for, so that nothing beyond them is
// read. All the loads and their captures travel in one exchange; from the first load whose
// core was not back by its status read on, the words are read again one load at a time.
int CARM7TDMI::ReadWords(std::uint32_t address, std::uint32_t* destination, int count) {
    if (count < 0)
        return 0;
    lastFailure_ = Failure::None;
    LoadAddress(address);
    if (!port)
        return 1;
    if (!quickAccesses_)
        return ReadLoadsOneByOne(destination, count);
    std::vector<LoadCapture> captures((count + kWordsPerLoad - 1) / kWordsPerLoad);
    port->BeginCaptureGroup();
    for (std::size_t load = 0; load < captures.size(); ++load) {
        captures[load].count =
            std::min(kWordsPerLoad, count - kWordsPerLoad * static_cast<int>(load));
        LoadGroup(captures[load].count);
        QueueCapture(captures[load], false);
    }
    port->EndCaptureGroup();
    for (std::size_t load = 0; load < captures.size(); ++load) {
        int offset = kWordsPerLoad * static_cast<int>(load);
        if (!captures[load].CoreWasBack())
            return ReadAgainOnceBack(address + 4 * offset, destination + offset, count - offset);
        if (!captures[load].TakeWords(destination + offset))
            return FailByDataAbort();
    }
    return 1;
}

// Once the core is back, whatever reached it of the scans in between has run out of the
// pipeline, and the address is loaded again.
int CARM7TDMI::ReadAgainOnceBack(std::uint32_t address, std::uint32_t* destination, int count) {
    quickAccesses_ = false;
    if (!WaitForStatus(kBackInDebugState))
        return 0;
    DrainPipeline();
    LoadAddress(address);
    return ReadLoadsOneByOne(destination, count);
}

int CARM7TDMI::ReadLoadsOneByOne(std::uint32_t* destination, int count) {
    for (int offset = 0; offset < count; offset += kWordsPerLoad) {
        if (!ReadGroup(destination + offset, std::min(kWordsPerLoad, count - offset)))
            return 0;
    }
    return 1;
}

void CARM7TDMI::DrainPipeline() {
    SelectChainOneForInstructions();
    for (int i = 0; i < kPipelineDrain; ++i)
        ExecuteInstruction(kNop, false, true);
}

int CARM7TDMI::FailByDataAbort() {
    lastFailure_ = Failure::DataAbort;
    EnterSupervisorMode();
    return 0;
}

void CARM7TDMI::LoadAddress(std::uint32_t address) {
    SelectChainOneForInstructions();
    ExecuteAll({kLoadR0, kNop, kNop, address, kNop, kNop});
}

void CARM7TDMI::LoadGroup(int count) {
    std::uint32_t registers = ((1u << count) - 1) << 1;
    ExecuteInstruction(kNop, true, true);
    ExecuteInstruction(kLoadAdvancing | registers, false, true);
    port->ScanIR(kRestart, true);
}

// The loads as ReadWords makes them, each group's words and the core's mode (Supervisor, not
// Abort) captured by checked scans.
int CARM7TDMI::CheckWords(std::uint32_t address, const std::uint32_t* expected,
                          const std::uint32_t* masks, int count) {
    if (!port || count < 0)
        return 0;
    lastFailure_ = Failure::None;
    LoadAddress(address);
    for (int offset = 0; offset < count; offset += kWordsPerLoad) {
        int group = std::min(kWordsPerLoad, count - offset);
        LoadGroup(group);
        if (!WaitForStatus(kBackInDebugState) ||
            !CheckGroup(expected + offset, masks + offset, group))
            return 0;
    }
    return 1;
}

bool CARM7TDMI::CheckGroup(const std::uint32_t* expected, const std::uint32_t* masks, int count) {
    std::uint32_t registers = ((1u << count) - 1) << 1;
    std::vector<DrCheck> checks;
    for (int i = 0; i < count; ++i)
        checks.push_back({ChainOneBits(expected[i], false), ChainOneBits(masks[i], false)});
    const DrCheck mode{ChainOneBits(kSupervisorModeBits, false), ChainOneBits(kModeMask, false)};
    std::vector<DrCapture> words(checks.size());
    DrCapture modeBits;
    port->BeginCaptureGroup();
    SelectChainOneForInstructions();
    for (int i = 0; i < kPipelineDrain; ++i)
        ExecuteInstruction(kNop, false, true);
    ExecuteAll({kStoreMultiple | registers, kNop, kNop});
    for (std::size_t i = 0; i < checks.size(); ++i)
        port->ScanDRChecked(kChainOneBits, ChainOneBits(kNop, false), checks[i], words[i], true);
    ExecuteAll({kCpsrToR9, kStoreR9, kNop, kNop});
    port->ScanDRChecked(kChainOneBits, ChainOneBits(kNop, false), mode, modeBits, true);
    port->EndCaptureGroup();
    if (!mode.Matches(modeBits.Bits()))
        return FailByDataAbort();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (!checks[i].Matches(words[i].Bits()))
            return false;
    }
    return true;
}

bool CARM7TDMI::ReadGroup(std::uint32_t* destination, int count) {
    LoadGroup(count);
    LoadCapture capture{count};
    port->BeginCaptureGroup();
    QueueCapture(capture, false);
    port->EndCaptureGroup();
    if (!capture.CoreWasBack()) {
        quickAccesses_ = false;
        if (!WaitForStatus(kBackInDebugState))
            return false;
        port->BeginCaptureGroup();
        QueueCapture(capture, true);
        port->EndCaptureGroup();
    }
    return capture.TakeWords(destination) || FailByDataAbort();
}

bool CARM7TDMI::LoadCapture::CoreWasBack() const {
    return (status & kBackInDebugState) == kBackInDebugState;
}

bool CARM7TDMI::LoadCapture::TakeWords(std::uint32_t* destination) const {
    for (int i = 0; i < count; ++i)
        destination[i] = DataBitsFromRaw(raw[i]);
    return (DataBitsFromRaw(raw[count]) & kModeMask) != kAbortMode;
}

// The status read, the store of the loaded registers and the mode. A core that was not back
// by the status read may have lost any of the words after it, or run some: the capture is then
// made again after NOPs that let whatever it ran finish. Nothing in it touches memory, so a
// capture in vain does no harm.
void CARM7TDMI::QueueCapture(LoadCapture& capture, bool drainFirst) {
    std::uint32_t registers = ((1u << capture.count) - 1) << 1;
    capture.status = kBackInDebugState;
    if (!drainFirst)
        ReadIceRegisterInto(kDebugStatus, &capture.status);
    SelectChainOneForInstructions();
    for (int i = 0; drainFirst && i < kPipelineDrain; ++i)
        ExecuteInstruction(kNop, false, true);
    ExecuteAll({kStoreMultiple | registers, kNop, kNop});
    for (int i = 0; i < capture.count; ++i)
        ScanChainOneRaw(kNop, false, true, capture.raw[i]);
    ExecuteAll({kCpsrToR9, kStoreR9, kNop, kNop});
    ScanChainOneRaw(kNop, false, true, capture.raw[capture.count]);
}

int CARM7TDMI::WriteMemory(std::uint32_t address, std::uint32_t value, int size) {
    std::uint32_t store = 0;
    switch (size) {
    case 1:
        store = kStoreByte;
        break;
    case 2:
        store = kStoreHalfword;
        break;
    case 4:
        store = kStoreWord;
        break;
    default:
        return 0;
    }
    SelectChainOneForInstructions();
    ExecuteAll({kLoadR0R1, kNop, kNop, address, value, kNop, kNop});
    ExecuteInstruction(kNop, true, true);
    ExecuteInstruction(store, false, true);
    lastFailure_ = Failure::None;
    if (!port)
        return 1;
    return RunAtSystemSpeed() ? 1 : 0;
}

// Pair k goes to R2k (address) and R2k+1 (value); each STRH R2k+1, [R2k] runs at system speed
// in turn, the registers staying loaded across the returns to debug state.
int CARM7TDMI::WriteHalfwords(std::span<const std::pair<std::uint32_t, std::uint16_t>> writes) {
    if (writes.size() > kMaxHalfwordWrites)
        return 0;
    lastFailure_ = Failure::None;
    auto registers = static_cast<std::uint32_t>((1u << (2 * writes.size())) - 1);
    SelectChainOneForInstructions();
    ExecuteAll({kLoadMultiple | registers, kNop, kNop});
    for (auto [address, value] : writes)
        ExecuteAll({address, value});
    ExecuteInstruction(kNop, false, true);
    for (std::uint32_t pair = 0; pair < writes.size(); ++pair) {
        if (pair > 0)
            SelectChainOneForInstructions(); // the wait for the core read the status on chain 2
        ExecuteInstruction(kNop, true, true);
        ExecuteInstruction(kStoreHalfword | (2 * pair) << 16 | (2 * pair + 1) << 12, false, true);
        if (port && !RunAtSystemSpeed())
            return 0;
    }
    return 1;
}
