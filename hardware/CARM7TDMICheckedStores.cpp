// The checked batches of CARM7TDMI: halfword stores and their read-back in one exchange, for
// a port whose round trips are costly.
#include "hardware/Arm7DebugCodes.h"
#include "hardware/CARM7TDMI.h"
#include "hardware/JtagScanPort.h"

#include <algorithm>
#include <vector>

using namespace arm7debug;

namespace {

constexpr std::uint32_t kLoadR0R2R3 = 0xE890000D;         // LDMIA R0, {R0, R2, R3}
constexpr std::uint32_t kCompareR0R0 = 0xE1500000;        // CMP R0, R0 (sets Z)
constexpr std::uint32_t kStoreR3AtR2IfEqual = 0x01C230B0; // STRHEQ R3, [R2]
constexpr std::uint32_t kStoreAtR0IfEqual = 0x01C000B0;   // STRHEQ Rd, [R0]
constexpr std::uint32_t kLoadR4Advancing = 0xE0D040B2;    // LDRH R4, [R0], #2
constexpr std::uint32_t kStoreR4 = 0xE58F4000;            // STR R4, [PC]
constexpr std::uint32_t kCompareR4IfEqual = 0x01540000;   // CMPEQ R4, Rm
// The words of a checked batch wait in R5 to R12.
constexpr std::uint32_t kFirstDataRegister = 5;
constexpr std::size_t kDataRegisters = 8;

} // namespace

// R0 holds the address and advances with each read-back, R2 and R3 the store before each word,
// R4 the read-back; the Z flag stays set while every word read back as written (CMPEQ keeps a
// clear Z clear), and the stores are conditional on it.
std::optional<std::size_t>
CARM7TDMI::StoreHalfwordsChecked(std::pair<std::uint32_t, std::uint16_t> before,
                                 std::uint32_t address, std::span<const std::uint16_t> words) {
    lastFailure_ = Failure::None;
    if (!port)
        return std::nullopt;
    struct WordCheck {
        std::uint32_t status[3] = {};
        std::uint32_t raw[2] = {};
    };
    std::vector<WordCheck> checks(words.size());
    port->BeginCaptureGroup();
    SelectChainOneForInstructions();
    ExecuteAll({kLoadR0R2R3, kNop, kNop, address, before.first, before.second, kNop, kCompareR0R0});
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i % kDataRegisters == 0)
            LoadDataRegisters(words.subspan(i, std::min(kDataRegisters, words.size() - i)));
        auto data = static_cast<std::uint32_t>(kFirstDataRegister + i % kDataRegisters);
        QueueSystemSpeed(kStoreR3AtR2IfEqual, &checks[i].status[0]);
        QueueSystemSpeed(kStoreAtR0IfEqual | data << 12, &checks[i].status[1]);
        QueueSystemSpeed(kLoadR4Advancing, &checks[i].status[2]);
        ExecuteAll({kStoreR4, kNop, kNop});
        ScanChainOneRaw(kNop, false, true, checks[i].raw);
        ExecuteInstruction(kCompareR4IfEqual | data, false, true);
    }
    ExecuteAll({kNop, kNop});
    port->EndCaptureGroup();
    std::size_t confirmed = 0;
    bool coreWasBack = true;
    for (const WordCheck& check : checks) {
        for (std::uint32_t status : check.status)
            coreWasBack = coreWasBack && (status & kBackInDebugState) == kBackInDebugState;
        if (!coreWasBack || (DataBitsFromRaw(check.raw) & 0xFFFF) != words[confirmed])
            break;
        ++confirmed;
    }
    if (!coreWasBack) {
        quickAccesses_ = false;
        if (!WaitForStatus(kBackInDebugState))
            return std::nullopt;
        DrainPipeline();
    }
    return confirmed;
}

void CARM7TDMI::LoadDataRegisters(std::span<const std::uint16_t> words) {
    auto registers = static_cast<std::uint32_t>(((1u << words.size()) - 1) << kFirstDataRegister);
    ExecuteAll({kLoadMultiple | registers, kNop, kNop});
    for (std::uint16_t word : words)
        ExecuteInstruction(word, false, true);
    ExecuteInstruction(kNop, false, true);
}

void CARM7TDMI::QueueSystemSpeed(std::uint32_t instruction, std::uint32_t* status) {
    ExecuteInstruction(kNop, true, true);
    ExecuteInstruction(instruction, false, true);
    port->ScanIR(kRestart, true);
    port->WaitClocks(kAccessWaitClocks);
    ReadIceRegisterInto(kDebugStatus, status);
    SelectChainOneForInstructions();
}
