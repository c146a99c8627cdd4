/*
 * Plays the controller's side of an HCI serial link. Receive collects bytes, ProcessInput cuts
 * them into commands, and HandleCommand chooses a fault and has Execute do the work; Emit then
 * bends the answer to the fault and appends it to output_, where TakeOutput fetches it. Nothing
 * here runs by itself: the caller has to call Service at the time WakeTime gives, for chatter,
 * late credits and the answer held back during an erase. While holding_ is set, input piles up
 * unparsed; once lineClosed_ is set, parsing stops for good.
 */
#include "sim/board/SimulatedBoard.h"

#include "sim/board/HciPackets.h"
#include "sim/board/VersionWord.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::uint32_t kOffsetFlashReadBase = 0x00100000;
constexpr unsigned kFamilyWithoutLoader = 31;
constexpr std::uint8_t kWrongIndicator = 0x02;
// The event's length byte counts at most 255; one byte of credits, two of opcode and one of status
// leave 251 for data.
constexpr std::size_t kMaxReadCount = 255 - 4; // what fits in one Command Complete
// How long a held credit takes to come back in a no-op.
constexpr auto kCreditDelay = std::chrono::milliseconds(100);

// Patch is started through ExecutePatch, Goto and Jump through GotoAddress, where Jump gives no
// answer. With None neither command starts a loader.
enum class StartKind { None, Patch, Goto, Jump };
struct StartStep {
    StartKind kind;
    std::uint32_t address = 0;
};

// How each family's ROM is left for the loader.
StartStep StartStepFor(std::uint16_t versionWord) {
    unsigned family = VersionWordFamily(versionWord);
    // This must come before the general test for family 2, which would otherwise send version 1.56
    // down the Goto path.
    if (family == 2 && VersionWordMajor(versionWord) == 1 && VersionWordMinor(versionWord) == 56)
        return {StartKind::Patch};
    if (family == 2)
        return {StartKind::Goto, 0x03007FB1};
    if (family == 3)
        return {StartKind::Goto, 0x030069B1};
    if (family >= 4 && family <= 7)
        return {StartKind::Jump, 0x00086001};
    return {StartKind::None};
}

std::vector<std::uint8_t> Complete(std::uint16_t opcode, std::uint8_t status,
                                   const std::vector<std::uint8_t>& returned = {}) {
    return hci::CommandComplete(opcode, status, returned);
}

} // namespace

// The parameter has been moved from by the time flash_ is built, so flash_ reads config_ instead.
// That relies on config_ being declared before flash_ in the class.
SimulatedBoard::SimulatedBoard(BoardConfig config, SimNow now)
    : config_(std::move(config)), flash_(config_.geometry, config_.eraseTime, now), now_(now) {
    if (config_.faults.chatter)
        nextChatter_ = now_() + ChatterPeriod();
}

void SimulatedBoard::Receive(const std::uint8_t* bytes, std::size_t count) {
    // Input is appended, so a command split over several calls is put together before it is
    // handled.
    input_.insert(input_.end(), bytes, bytes + count);
    ProcessInput();
}

void SimulatedBoard::Service() {
    Chat();
    // The credit comes back even while an answer is held, because this stands before the return
    // below.
    if (creditDue_ && now_() >= *creditDue_) {
        creditDue_.reset();
        credits_ = 1;
        auto noOperation = hci::NoOperation(1);
        output_.insert(output_.end(), noOperation.begin(), noOperation.end());
    }
    if (!holding_ || flash_.Busy())
        return;
    // Both holding_ and heldFault_ have to be cleared before ProcessInput: its loop stops while
    // holding_ is set, and a waiting command may be another Wait Flash Busy that sets them again.
    holding_ = false;
    Emit(Complete(hci::kWaitFlashBusy, hci::kStatusSuccess), heldFault_);
    heldFault_.reset();
    ProcessInput();
}

// Gives the earliest of the next chatter, the late credit and the end of the erase. If the flash
// reports no end any more, the zero time point stands in, so that the held answer is due at once.
std::optional<SimClock::time_point> SimulatedBoard::WakeTime() const {
    std::optional<SimClock::time_point> wake = nextChatter_;
    if (creditDue_)
        wake = wake ? std::min(*wake, *creditDue_) : *creditDue_;
    if (holding_) {
        SimClock::time_point held = flash_.BusyUntil().value_or(SimClock::time_point{});
        wake = wake ? std::min(*wake, held) : held;
    }
    return wake;
}

std::chrono::milliseconds SimulatedBoard::ChatterPeriod() const {
    return std::chrono::milliseconds(config_.faults.chatter->periodMs);
}

// A heartbeat line of text, a burst of bytes from a fixed-seed generator or a vendor event,
// between events.
void SimulatedBoard::Chat() {
    if (!nextChatter_ || now_() < *nextChatter_)
        return;
    // Counted from now, not from the missed time, so a late call sends one burst and no backlog:
    // with a period of 100 ms, a call 350 ms late sends once and sets the next for 100 ms on.
    nextChatter_ = now_() + ChatterPeriod();
    if (config_.faults.chatter->kind == ChatterKind::Heartbeat) {
        static constexpr char kHeartbeat[] = "app: alive\r\n";
        // One less than sizeof leaves out the terminating zero.
        output_.insert(output_.end(), kHeartbeat, kHeartbeat + sizeof kHeartbeat - 1);
        return;
    }
    if (config_.faults.chatter->kind == ChatterKind::VendorEvents) {
        std::vector<std::uint8_t> event = hci::VendorEvent();
        output_.insert(output_.end(), event.begin(), event.end());
        return;
    }
    for (int i = 0; i < 16; ++i)
        output_.push_back(static_cast<std::uint8_t>(noise_()));
}

std::vector<std::uint8_t> SimulatedBoard::TakeOutput() {
    // Leaves output_ empty, so each byte is handed out once.
    return std::exchange(output_, {});
}

bool SimulatedBoard::LoaderRunning() const {
    return loaderStarted_ || VersionWordFamily(config_.versionWord) == kFamilyWithoutLoader;
}

std::uint32_t SimulatedBoard::FlashReadBase() const {
    unsigned family = VersionWordFamily(config_.versionWord);
    return family == 4 || family == 6 || family == 7 ? kOffsetFlashReadBase : 0;
}

void SimulatedBoard::ProcessInput() {
    while (!holding_ && !lineClosed_) {
        // Anything but a command packet is line noise: skip to the next indicator.
        input_.erase(input_.begin(),
                     std::find(input_.begin(), input_.end(), hci::kCommandIndicator));
        // A packet is the indicator, two opcode bytes, a length and that many parameters. The size
        // test comes first so that input_[3] is read only when it exists. With a length of 9 the
        // packet waits until 13 bytes are there; an incomplete one stays for the next Receive.
        if (input_.size() < 4 || input_.size() < 4u + input_[3])
            return;
        // The low byte comes first: 03 0C is opcode 0x0C03.
        std::uint16_t opcode = static_cast<std::uint16_t>(input_[1] | input_[2] << 8);
        std::vector<std::uint8_t> params(input_.begin() + 4, input_.begin() + 4 + input_[3]);
        // The parameters are copied and the packet removed before it is handled, so if the command
        // sets holding_, input_ already begins after it.
        input_.erase(input_.begin(), input_.begin() + 4 + input_[3]);
        HandleCommand(opcode, params.data(), params.size());
    }
}

void SimulatedBoard::HandleCommand(std::uint16_t opcode, const std::uint8_t* params,
                                   std::size_t length) {
    // The line goes when the next command comes: by then the host has read every answer.
    if (config_.faults.hangUpAfter != 0 && commandsHandled_ >= config_.faults.hangUpAfter) {
        // With a limit of 2, the first two commands are handled and the third closes the line
        // unanswered. A limit of 0 turns this off.
        lineClosed_ = true;
        return;
    }
    // Without a credit a controller has no room for the command; a reset it always takes.
    if (credits_ == 0 && opcode != hci::kReset) {
        // A lost command counts towards the hang-up limit but not in occurrences_, so it does not
        // use up a fault's Nth time.
        ++commandsHandled_;
        return;
    }
    // The map starts an opcode at 0 and the increment comes first, so the first command of its
    // kind is number 1.
    std::optional<CommandFault> fault = config_.faults.For(opcode, ++occurrences_[opcode]);
    auto faultIs = [&fault](FaultKind kind) { return fault && fault->kind == kind; };
    EmitBeforeAnswer(fault);
    // Hardware Error, Status and Silent skip Execute, so the command has no effect on RAM, flash
    // or loader. The other kinds carry it out and change only what is sent.
    if (faultIs(FaultKind::HardwareError)) {
        Emit(hci::HardwareError(0x00), std::nullopt);
    } else if (faultIs(FaultKind::Status)) {
        Emit(Complete(opcode, fault->value), std::nullopt);
    } else if (!faultIs(FaultKind::Silent)) {
        Answer answer = Execute(opcode, params, length);
        // A held answer keeps its fault until Service sends it. Anything meant to come before the
        // answer has already gone out by now, not at the end of the erase.
        holding_ = answer.held;
        if (holding_)
            heldFault_ = fault;
        else
            Emit(std::move(answer.event), fault);
    }
    ++commandsHandled_;
}

// What a controller may send before its answer: a stray byte, a vendor event, a Hardware
// Error event, a no-op.
void SimulatedBoard::EmitBeforeAnswer(const std::optional<CommandFault>& fault) {
    if (!fault)
        return;
    std::vector<std::uint8_t> before;
    if (fault->kind == FaultKind::Stray)
        before = {fault->value};
    else if (fault->kind == FaultKind::Vendor)
        before = hci::VendorEvent();
    else if (fault->kind == FaultKind::ErrorBefore)
        before = hci::HardwareError(0x00);
    else if (fault->kind == FaultKind::NoOp)
        before = hci::NoOperation(1);
    // These bytes bypass Emit and leave credits_ alone. For other kinds of fault the vector is
    // empty and nothing is added.
    output_.insert(output_.end(), before.begin(), before.end());
}

void SimulatedBoard::Emit(std::vector<std::uint8_t> event,
                          const std::optional<CommandFault>& fault) {
    // An empty event means the command gets no answer, as after a Jump start; the credits stay as
    // they were.
    if (event.empty())
        return;
    if (fault && fault->kind == FaultKind::BadIndicator)
        event[0] = kWrongIndicator;
    // The length byte is left as it is, so the host goes on waiting for the missing byte.
    if (fault && fault->kind == FaultKind::Short)
        event.pop_back();
    constexpr std::size_t kCompleteHeader = 7; // 04 0E len, credits, opcode, status
    if (fault && fault->kind == FaultKind::ShortData &&
        event.size() > kCompleteHeader + fault->value) {
        // The length byte is corrected, so the packet stays well formed but carries less data. A
        // version answer is 7 + 8 = 15 bytes; with a count of 2 it shrinks to 9, and its length
        // byte becomes 6.
        event.resize(kCompleteHeader + fault->value);
        event[2] = static_cast<std::uint8_t>(event.size() - 3);
    }
    bool creditHeld =
        fault && (fault->kind == FaultKind::NoCredit || fault->kind == FaultKind::NeverCredit);
    // An answer sets the credit to 1 and does not add to it. This is also how a reset, taken
    // without a credit, opens the way for other commands again.
    credits_ = 1;
    // Byte 3 holds the credits only in a Command Complete, hence the test of the event code.
    if (creditHeld && event[1] == hci::kCommandComplete) {
        event[3] = 0;
        credits_ = 0;
        if (fault->kind == FaultKind::NoCredit)
            creditDue_ = now_() + kCreditDelay;
    }
    // The adapter goes with the line: what it had sent of the answer stays sent.
    if (fault && fault->kind == FaultKind::Vanish) {
        // The minimum keeps resize from padding the event with zeros when the count is larger than
        // the event.
        event.resize(std::min<std::size_t>(event.size(), fault->value));
        lineClosed_ = true;
    }
    output_.insert(output_.end(), event.begin(), event.end());
    if (fault && fault->kind == FaultKind::Duplicate)
        output_.insert(output_.end(), event.begin(), event.end());
}

SimulatedBoard::Answer SimulatedBoard::Execute(std::uint16_t opcode, const std::uint8_t* params,
                                               std::size_t length) {
    switch (opcode) {
    case hci::kReset:
        return Reset();
    case hci::kReadLocalVersion:
        return ReadLocalVersion();
    case hci::kWriteMemory:
        return WriteMemory(params, length);
    case hci::kWriteMemoryBlock:
        return WriteMemoryBlock(params, length);
    case hci::kExecutePatch:
        return ExecutePatch(params, length);
    case hci::kGotoAddress:
        return GotoAddress(params, length);
    default:
        // Before the loader runs, its commands are answered as unknown, just like opcodes that do
        // not exist.
        if (LoaderRunning())
            return ExecuteLoaderCommand(opcode, params, length);
        return {Complete(opcode, hci::kStatusUnknownCommand)};
    }
}

SimulatedBoard::Answer SimulatedBoard::ExecuteLoaderCommand(std::uint16_t opcode,
                                                            const std::uint8_t* params,
                                                            std::size_t length) {
    switch (opcode) {
    case hci::kWriteHardwareRegister:
        return WriteHardwareRegister(params, length);
    case hci::kReadMemoryBlock:
        return ReadMemoryBlock(params, length);
    case hci::kProgramMemoryBlock:
        return ProgramMemoryBlock(params, length);
    case hci::kWaitFlashBusy:
        return WaitFlashBusy();
    default:
        return {Complete(opcode, hci::kStatusUnknownCommand)};
    }
}

SimulatedBoard::Answer SimulatedBoard::Reset() {
    // The loader has to be uploaded and started again after a reset. RAM and flash keep their
    // contents, and so do the fault counters.
    loaderUploaded_ = false;
    loaderStarted_ = false;
    return {Complete(hci::kReset, hci::kStatusSuccess)};
}

SimulatedBoard::Answer SimulatedBoard::ReadLocalVersion() {
    std::uint16_t word = config_.versionWord;
    // HCI and LMP version 3, revision 0, manufacturer 0xFFFF (internal use), then the word.
    std::vector<std::uint8_t> returned{0x03,
                                       0x00,
                                       0x00,
                                       0x03,
                                       0xFF,
                                       0xFF,
                                       static_cast<std::uint8_t>(word & 0xFF),
                                       static_cast<std::uint8_t>(word >> 8)};
    return {Complete(hci::kReadLocalVersion, hci::kStatusSuccess, returned)};
}

SimulatedBoard::Answer SimulatedBoard::WriteMemory(const std::uint8_t* params, std::size_t length) {
    // Four address bytes, a width that must be 4 and four value bytes. The length is tested first
    // so that params[4] is not read from a shorter packet.
    if (length != 9 || params[4] != 4)
        return {Complete(hci::kWriteMemory, hci::kStatusInvalidParameters)};
    ram_.Write32(hci::Le32(params), hci::Le32(params + 5));
    return {Complete(hci::kWriteMemory, hci::kStatusSuccess)};
}

SimulatedBoard::Answer SimulatedBoard::WriteMemoryBlock(const std::uint8_t* params,
                                                        std::size_t length) {
    // Four address bytes and a count come before the data, so a count of 4 needs a length of 9.
    if (length < 5 || length != 5u + params[4])
        return {Complete(hci::kWriteMemoryBlock, hci::kStatusInvalidParameters)};
    std::uint32_t address = hci::Le32(params);
    for (std::uint32_t i = 0; i < params[4]; ++i)
        ram_.Write(address + i, params[5 + i]);
    // An accepted block counts as the upload that both start commands ask for; its address is not
    // looked at.
    loaderUploaded_ = true;
    return {Complete(hci::kWriteMemoryBlock, hci::kStatusSuccess)};
}

// The host has to have these three words in RAM before ExecutePatch will start the loader.
bool SimulatedBoard::PatchInPlace() const {
    return ram_.Read32(0x01000000) == 0x000265C8 && ram_.Read32(0x01000030) == 0x00000001 &&
           ram_.Read32(0x03007FCC) == 0x03007FB0;
}

SimulatedBoard::Answer SimulatedBoard::ExecutePatch(const std::uint8_t* params,
                                                    std::size_t length) {
    if (length != 1 || params[0] != 0)
        return {Complete(hci::kExecutePatch, hci::kStatusInvalidParameters)};
    if (LoaderRunning() || StartStepFor(config_.versionWord).kind != StartKind::Patch ||
        !PatchInPlace() || !loaderUploaded_)
        return {Complete(hci::kExecutePatch, hci::kStatusCommandDisallowed)};
    loaderStarted_ = true;
    return {Complete(hci::kExecutePatch, hci::kStatusSuccess)};
}

SimulatedBoard::Answer SimulatedBoard::GotoAddress(const std::uint8_t* params, std::size_t length) {
    // Of the 20 bytes only the first four, the address, are used.
    if (length != 20)
        return {Complete(hci::kGotoAddress, hci::kStatusInvalidParameters)};
    if (LoaderRunning())
        return {Complete(hci::kGotoAddress, hci::kStatusCommandDisallowed)};
    StartStep start = StartStepFor(config_.versionWord);
    bool jumps = start.kind == StartKind::Goto || start.kind == StartKind::Jump;
    // The address must match the family's entry exactly. Families without a jump step are refused
    // here too.
    if (!jumps || start.address != hci::Le32(params) || !loaderUploaded_)
        return {Complete(hci::kGotoAddress, hci::kStatusInvalidParameters)};
    // Set before the silent return, so the loader is running for the Jump families although the
    // host hears nothing.
    loaderStarted_ = true;
    // These ROMs jump at once, without a word.
    if (start.kind == StartKind::Jump)
        return {};
    return {Complete(hci::kGotoAddress, hci::kStatusSuccess)};
}

SimulatedBoard::Answer SimulatedBoard::WriteHardwareRegister(const std::uint8_t* params,
                                                             std::size_t length) {
    if (length != 6)
        return {Complete(hci::kWriteHardwareRegister, hci::kStatusInvalidParameters)};
    std::uint32_t address = hci::Le32(params);
    std::uint16_t value = static_cast<std::uint16_t>(params[4] | params[5] << 8);
    // Bus writes see the flash from address 0 in every family, whatever FlashReadBase says: in
    // family 4, a word written at 0x10000 is read back through 0x110000. Other addresses go to
    // RAM, low byte first.
    if (address < flash_.Size()) {
        flash_.WriteBus(address, value);
    } else {
        ram_.Write(address, params[4]);
        ram_.Write(address + 1, params[5]);
    }
    return {Complete(hci::kWriteHardwareRegister, hci::kStatusSuccess)};
}

SimulatedBoard::Answer SimulatedBoard::ReadMemoryBlock(const std::uint8_t* params,
                                                       std::size_t length) {
    if (length != 5 || params[4] > kMaxReadCount)
        return {Complete(hci::kReadMemoryBlock, hci::kStatusInvalidParameters)};
    std::uint32_t address = hci::Le32(params);
    std::uint32_t base = FlashReadBase();
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < params[4]; ++i) {
        std::uint32_t at = address + i;
        // Testing at >= base first keeps the subtraction from wrapping. With a base of 0x00100000,
        // address 0x00100010 is flash offset 0x10, while 0x10 itself is read from RAM.
        bool inFlash = at >= base && at - base < flash_.Size();
        bytes.push_back(inFlash ? flash_.ReadByte(at - base) : ram_.Read(at));
    }
    return {Complete(hci::kReadMemoryBlock, hci::kStatusSuccess, bytes)};
}

SimulatedBoard::Answer SimulatedBoard::ProgramMemoryBlock(const std::uint8_t* params,
                                                          std::size_t length) {
    auto fail = [](std::uint8_t status) {
        return Answer{Complete(hci::kProgramMemoryBlock, status)};
    };
    if (length < 6 || length != 6u + params[4])
        return fail(hci::kStatusInvalidParameters);
    std::uint8_t checksum = 0;
    // The last byte is the XOR of all those before it: address 0x100, count 2 and data 34 12 give
    // 01 ^ 02 ^ 34 ^ 12 = 25 in hex.
    for (std::size_t i = 0; i < length - 1; ++i)
        checksum ^= params[i];
    std::uint32_t address = hci::Le32(params);
    std::uint32_t count = params[4];
    // The address is compared with the size before it is subtracted, so the room left cannot wrap.
    // In a 1M flash, address 0xFFFFE takes a count of 2 but not 4.
    if (checksum != params[length - 1] || count % 2 != 0 || address % 2 != 0 ||
        address > flash_.Size() || count > flash_.Size() - address)
        return fail(hci::kStatusInvalidParameters);
    // Programming does not wait for an erase; the host has to wait for its end first.
    if (flash_.Busy())
        return fail(hci::kStatusCommandDisallowed);
    // The data are little-endian 16-bit words, as the bus carries them.
    for (std::uint32_t i = 0; i < count; i += 2) {
        std::uint16_t word = static_cast<std::uint16_t>(params[5 + i] | params[6 + i] << 8);
        // The first word that fails ends the command, and the words before it stay programmed.
        if (!flash_.ProgramWord(address + i, word))
            return fail(hci::kStatusHardwareFailure);
    }
    return {Complete(hci::kProgramMemoryBlock, hci::kStatusSuccess)};
}

SimulatedBoard::Answer SimulatedBoard::WaitFlashBusy() {
    // The empty event marked as held makes HandleCommand stop parsing; Service builds the real
    // answer when the erase is over.
    if (flash_.Busy())
        return {{}, true};
    return {Complete(hci::kWaitFlashBusy, hci::kStatusSuccess)};
}
