/*
 * Moves the core between running, a pending debug entry and debug state. Tck drives Step, which
 * runs an instruction from memory through RunAtSystemSpeed or counts the pending entry down. In
 * debug state DebugClock feeds scanned words to the pipeline instead: ExecuteAtDebugSpeed starts
 * an instruction and ContinueExecuting spreads its transfers over the following clocks. Restart
 * joins the two paths by running what the pipeline still holds against memory. debug_ and
 * pendingEntry_ are never both set, since scheduling an entry clears the first and entering or
 * leaving debug state clears the second.
 */
#include "sim/jtagtarget/Arm7Core.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kIrqDisable = 0x80;

// What a store drives on the 32-bit bus: bytes and halfwords repeated in every lane.
std::uint32_t Driven(const BusTransfer& transfer) {
    switch (transfer.size) {
    case 1:
        // The mask keeps the upper bits of the register out of the other lanes: 0x125A is driven
        // as 0x5A5A5A5A.
        return (transfer.storeValue & 0xFF) * 0x01010101u;
    case 2:
        return (transfer.storeValue & 0xFFFF) * 0x00010001u;
    default:
        return transfer.storeValue;
    }
}

} // namespace

Arm7Core::Arm7Core(TargetBus& bus, EmbeddedIce& ice, Options options)
    : bus_(bus), ice_(ice), options_(options) {
    Reset();
}

// Clears the registers and drops any debug state, pending entry or half-done instruction. The
// cycle count, the clock budget and the last data bus value carry over.
void Arm7Core::Reset() {
    regs_ = ArmRegisters{};
    if (options_.thumb)
        regs_.cpsr |= psr::kThumb;
    LeaveDebugState(0);
}

EmbeddedIce::CoreState Arm7Core::State() const {
    // The last value is the early acknowledge. With accessSteps 10 and acknowledgedFrom 5 it turns
    // true at 5 steps left; a halt passes 0, which a pending entry never reaches, so it stays
    // false until debug state.
    return {debug_, pendingEntry_.has_value(), regs_.Thumb(),
            pendingEntry_ && pendingEntry_->stepsLeft <= pendingEntry_->acknowledgedFrom};
}

void Arm7Core::ScheduleDebugEntry(std::uint32_t firstFetch, bool watchpoint, std::uint32_t steps,
                                  std::uint32_t acknowledgedFrom) {
    // Cleared first because a return from a system-speed access comes here from debug state, which
    // the core must be out of while the steps run.
    debug_ = false;
    if (steps == 0)
        EnterDebugState(firstFetch, watchpoint);
    else
        pendingEntry_ = PendingEntry{firstFetch, watchpoint, steps, acknowledgedFrom};
}

void Arm7Core::EnterDebugState(std::uint32_t firstFetch, bool watchpoint) {
    pendingEntry_.reset();
    debug_ = true;
    Flush(firstFetch);
    executing_.reset();
    entryReason_ = watchpoint;
}

void Arm7Core::LeaveDebugState(std::uint32_t pc) {
    pendingEntry_.reset();
    debug_ = false;
    pc_ = pc;
    Flush(pc);
    executing_.reset();
    entryReason_.reset();
}

void Arm7Core::Flush(std::uint32_t newPc) {
    decoding_.reset();
    fetched_.reset();
    fetchAddress_ = newPc;
    lastFetchHadBreakpoint_ = false;
}

// Uses the reason up: a second call gives false until the core enters debug state again.
bool Arm7Core::TakeCapturedBreakpoint() {
    bool reason = entryReason_.value_or(false);
    entryReason_.reset();
    return reason;
}

void Arm7Core::Tck() {
    unsigned perTck = options_.mclkPerTck;
    if (perTck == 0) {
        bus_.Tick(1);
        Step();
        return;
    }
    // No instruction runs here, but the board's clock must still advance by the full period.
    if (debug_ || pendingEntry_) {
        Step(); // counts a pending entry down; nothing in debug state
        bus_.Tick(perTck);
        return;
    }
    // An instruction is not split, so a period may overrun and the next one pays. With perTck 4
    // and instructions of 3 cycles, the first period runs two and ends at -2, and the next starts
    // with 2.
    budget_ += perTck;
    while (budget_ > 0 && !debug_ && !pendingEntry_) {
        unsigned cycles = Step();
        budget_ -= cycles;
        bus_.Tick(cycles);
    }
    if (budget_ > 0) // halted within the period: the rest of it passes all the same
        bus_.Tick(static_cast<std::uint64_t>(budget_));
    // Only a debt is carried over; time left after a halt has just been given to the board.
    budget_ = std::min<std::int64_t>(budget_, 0);
}

unsigned Arm7Core::WaitStates(std::uint32_t address) const {
    return bus_.InFlash(address) ? options_.flashWaitStates : 0;
}

unsigned Arm7Core::Step() {
    if (debug_)
        return 1;
    if (pendingEntry_) {
        // The entry's fields are passed by value, so EnterDebugState can reset pendingEntry_
        // without losing them.
        if (--pendingEntry_->stepsLeft == 0)
            EnterDebugState(pendingEntry_->firstFetch, pendingEntry_->watchpoint);
        return 1;
    }
    unsigned size = InstructionSize();
    std::uint32_t address = pc_;
    // The request is looked at before the fetch, so the instruction at pc_ has not run: a halt at
    // 0x100 in ARM state makes 0x108 the first debug fetch.
    if (ice_.DebugRequest() && !options_.neverHalts) {
        ScheduleDebugEntry(address + 2 * size, false, options_.haltSteps);
        return 1;
    }
    BusTransfer fetch;
    fetch.address = address;
    fetch.size = size;
    std::optional<std::uint32_t> fetched = bus_.Read(address, size);
    // Takes a Thumb halfword out of its lane: a fetch at 0x102 uses bits 16 to 31. A failed read
    // counts as 0 for the match below, which goes ahead of the prefetch abort.
    std::uint32_t word = LoadedValue(fetch, fetched.value_or(0));
    if (ice_.Matches({address, word, false, size, true, regs_.Privileged()}) &&
        !options_.neverHalts) {
        ScheduleDebugEntry(address + 3 * size, false, options_.haltSteps);
        return 1;
    }
    if (!fetched) {
        TakeAbort(address + 4, kPrefetchAbortVector);
        return 3 + WaitStates(address); // as an exception entry
    }
    bool watchpointHit = false;
    unsigned cycles = 0;
    std::optional<std::uint32_t> newPc =
        RunAtSystemSpeed({word, address, false}, watchpointHit, &cycles);
    pc_ = newPc.value_or(address + size);
    // A branch pays for its own fetch and for two refill fetches at the target, so the target's
    // wait states count twice.
    cycles += WaitStates(address) + (newPc ? 2 * WaitStates(pc_) : 0);
    cycles_ += cycles;
    // Unlike a breakpoint, a watchpoint stops the core after the instruction. pc_ has already
    // moved on: a load at 0x100 that hits gives 0x104 + 12 = 0x110.
    if (watchpointHit && !options_.neverHalts)
        ScheduleDebugEntry(pc_ + 3 * InstructionSize(), true, options_.haltSteps);
    return cycles;
}

std::optional<std::uint32_t> Arm7Core::RunAtSystemSpeed(const Fetched& instruction,
                                                        bool& watchpointHit, unsigned* cycles) {
    InstructionEffect effect =
        ExecuteInstruction(regs_, instruction.word, instruction.address, &ice_.Comms());
    if (cycles) {
        *cycles = effect.cycles;
        for (const BusTransfer& t : effect.transfers)
            *cycles += WaitStates(t.address);
    }
    // The base is written before the loads, so a load into the base register keeps the loaded
    // value. An abort does not undo it.
    if (effect.writeback)
        regs_[effect.writeback->first] = effect.writeback->second;
    std::optional<std::uint32_t> newPc = effect.newPc;
    if (!RunTransfers(effect, newPc, watchpointHit)) {
        TakeAbort(instruction.address + 8, kDataAbortVector);
        // In debug state an abort is not reported as a PC write, or Restart would take it for a
        // branch and leave debug state.
        return debug_ ? std::nullopt : std::optional<std::uint32_t>(kDataAbortVector);
    }
    // The status comes back only after the loads, which must go to the registers of the mode the
    // instruction ran in.
    if (newPc && effect.restoreCpsrOnPcLoad)
        regs_.cpsr = regs_.Spsr();
    return newPc;
}

bool Arm7Core::RunTransfers(const InstructionEffect& effect, std::optional<std::uint32_t>& newPc,
                            bool& watchpointHit) {
    bool aborted = false;
    for (const BusTransfer& t : effect.transfers) {
        BusCycle cycle{t.address, t.storeValue, !t.load,
                       t.size,    false,        regs_.Privileged() && !t.userAccess};
        if (t.load) {
            std::optional<std::uint32_t> read = bus_.Read(t.address, t.size);
            // Once one access has failed, later loads still go out on the bus but change no
            // register and are not matched.
            aborted = aborted || !read;
            cycle.data = LoadedValue(t, read.value_or(0));
            if (aborted)
                continue;
            if (auto pc = ApplyLoad(regs_, t, cycle.data))
                newPc = pc;
        } else if (!aborted) { // nothing is written after an aborted access
            aborted = !bus_.Write(t.address, t.size, t.storeValue);
        }
        watchpointHit = watchpointHit || ice_.Matches(cycle);
    }
    return !aborted;
}

// The Abort mode with interrupts off, the old status saved, and the return address in r14;
// running, the core goes on at the vector.
void Arm7Core::TakeAbort(std::uint32_t returnAddress, std::uint32_t vector) {
    std::uint32_t old = regs_.cpsr;
    regs_.cpsr = (old & ~(psr::kModeMask | psr::kThumb)) | psr::kAbort | kIrqDisable;
    // The mode was switched above, so this status slot and r14 are the Abort mode's own.
    regs_.Spsr() = old;
    regs_[14] = returnAddress;
    if (!debug_)
        pc_ = vector;
}

// A word scanned in while the core is not in debug state is lost.
void Arm7Core::DebugClock(std::uint32_t word, bool breakpoint) {
    if (!debug_)
        return;
    if (executing_)
        ContinueExecuting(word);
    else
        FetchCycle(word, breakpoint);
}

void Arm7Core::FetchCycle(std::uint32_t word, bool breakpoint) {
    // A word moves on by one stage per clock: scanned first, it is decoded on the second clock and
    // executed on the third.
    std::optional<Fetched> toExecute = decoding_;
    decoding_ = fetched_;
    unsigned size = InstructionSize();
    // In Thumb state the word holds two halfwords, and bit 1 of the address picks one: 0x102 takes
    // the upper.
    std::uint32_t opcode = size == 2 ? (word >> (8 * (fetchAddress_ & 2))) & 0xFFFF : word;
    // The mark is that of the previous scan, because BREAKPT on one word selects the word after it
    // for system speed.
    fetched_ = Fetched{opcode, fetchAddress_, lastFetchHadBreakpoint_};
    lastFetchHadBreakpoint_ = breakpoint;
    fetchAddress_ += size;
    dataBus_ = word;
    if (toExecute)
        ExecuteAtDebugSpeed(*toExecute);
}

void Arm7Core::ExecuteAtDebugSpeed(const Fetched& instruction) {
    InstructionEffect effect =
        ExecuteInstruction(regs_, instruction.word, instruction.address, &ice_.Comms());
    if (effect.newPc) {
        // The two words scanned behind a branch are dropped, and fetching goes on at the target.
        Flush(*effect.newPc);
        return;
    }
    if (effect.transfers.empty())
        return;
    if (effect.writeback)
        regs_[effect.writeback->first] = effect.writeback->second;
    // The first store value must be on the bus before the next scan captures it.
    if (!effect.transfers.front().load)
        dataBus_ = Driven(effect.transfers.front());
    executing_ = Executing{std::move(effect), 0, std::nullopt};
}

void Arm7Core::ContinueExecuting(std::uint32_t word) {
    Executing& x = *executing_;
    const std::vector<BusTransfer>& transfers = x.effect.transfers;
    if (x.next < transfers.size()) {
        const BusTransfer& t = transfers[x.next++];
        if (t.load) {
            // While an instruction is executing, scans are its data and are not fetched. A load of
            // two registers uses two scans for data and a third for the internal cycle.
            dataBus_ = word;
            if (auto pc = ApplyLoad(regs_, t, LoadedValue(t, word)))
                x.newPc = pc;
        } else if (x.next < transfers.size()) {
            dataBus_ = Driven(transfers[x.next]);
        } else {
            executing_.reset(); // a store ends with its last write
        }
        return;
    }
    // The internal cycle that ends a load; a PC load then refills the pipeline.
    std::optional<std::uint32_t> newPc = x.newPc;
    // Copied out before the reset, since x lives inside executing_.
    bool restoreCpsr = x.effect.restoreCpsrOnPcLoad;
    executing_.reset();
    if (!newPc)
        return;
    if (restoreCpsr)
        regs_.cpsr = regs_.Spsr();
    Flush(*newPc);
}

void Arm7Core::Restart(std::uint32_t latchedWord) {
    if (!debug_)
        return;
    // An instruction already under way at debug speed finishes with what the scan chain holds.
    while (executing_)
        ContinueExecuting(latchedWord);
    // Older entry first, the order in which the pipeline would have executed them.
    std::optional<Fetched> pipeline[] = {decoding_, fetched_};
    unsigned size = InstructionSize();
    for (const std::optional<Fetched>& entry : pipeline) {
        if (!entry)
            continue;
        bool watchpointHit = false;
        std::optional<std::uint32_t> newPc = RunAtSystemSpeed(*entry, watchpointHit);
        if (newPc) {
            LeaveDebugState(*newPc);
            return;
        }
        // An unmarked entry runs against memory and the loop goes on to the next. The marked one
        // ends the run: at 0x108 in ARM state, debug fetches start again at 0x114.
        if (!entry->afterBreakpoint)
            continue;
        if (options_.noDebugReentry)
            LeaveDebugState(entry->address + size);
        else
            ScheduleDebugEntry(entry->address + 3 * size, false, options_.accessSteps,
                               options_.accessSteps / 2);
        return;
    }
    // No entry was marked or wrote the PC, so the core runs on from the address after the last
    // scanned word.
    LeaveDebugState(fetchAddress_);
}
