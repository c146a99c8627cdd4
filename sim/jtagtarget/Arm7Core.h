#pragma once

#include "sim/jtagtarget/ArmInstruction.h"
#include "sim/jtagtarget/ArmRegisters.h"
#include "sim/jtagtarget/EmbeddedIce.h"
#include "sim/jtagtarget/TargetBus.h"

#include <cstdint>
#include <optional>

// The ARM7TDMI core as its debug logic sees it. Running, it executes instructions from memory
// on its own clock, mclkPerTck system clock cycles to each TCK period, each instruction taking
// its cycles from the ARM7TDMI's cycle table and each access to the flash (a fetch, a data
// access, the two refill fetches after a branch into it) its wait states more; with
// mclkPerTck 0 the core is clocked by TCK instead, one instruction a TCK edge. It halts when a
// watchpoint unit matches a fetch (the instruction is not executed; the first debug fetch is at its
// address + 12, or + 6 in Thumb state) or on a debug request (+ 8, or + 4). In debug state each
// DebugClock is one core cycle with the data bus driven from scan chain 1: a three-stage pipeline
// fetches, decodes and executes the scanned words, loads take their data three scans after the
// instruction, stores drive theirs out for the capture three scans after, and a PC load refills the
// pipeline. Restart runs the instruction that followed the one scanned with BREAKPT set against
// memory, then returns to debug state, or leaves it when that instruction wrote the PC. Halting and
// the return from a system-speed access each take a number of steps (TCK edges), during which the
// core is in neither state: it runs nothing, the debug status shows the access-done bit low, and
// words scanned into chain 1 are lost. DBGACK is low too while halting and for the first half of
// the return from an access; for the second half, as on silicon, it is up while the access is
// still not done. A data access outside the memory map aborts: the
// core takes the Abort mode (loads after the abort change no register), and returns to debug state
// in it after a system-speed access.
class Arm7Core {
  public:
    struct Options {
        bool thumb = false;            // start in Thumb state
        bool noDebugReentry = false;   // a fault: system-speed accesses leave debug state
        bool neverHalts = false;       // a fault: halt requests and watchpoints are ignored
        std::uint32_t haltSteps = 0;   // from a halt request or watchpoint match to debug state
        std::uint32_t accessSteps = 0; // from RESTART to debug state again
        unsigned mclkPerTck = 0;       // system clock cycles per TCK period; 0: TCK-clocked
        unsigned flashWaitStates = 0;  // clocks added to each flash access
    };

    // The core reaches the comms channel of ice through coprocessor 14.
    Arm7Core(TargetBus& bus, EmbeddedIce& ice, Options options);

    // Power-on and SRST: Supervisor mode, running from address 0.
    void Reset();
    bool InDebugState() const { return debug_; }
    EmbeddedIce::CoreState State() const;

    // One TCK period: the core's clock cycles of it, and as many of the board's clock ticks.
    void Tck();
    // One instruction while running, returning its clocks; nothing in debug state.
    unsigned Step();
    // System clock cycles spent running instructions since start.
    std::uint64_t Cycles() const { return cycles_; }
    // One debug clock with the word and BREAKPT bit latched in scan chain 1.
    void DebugClock(std::uint32_t word, bool breakpoint);
    // The RESTART instruction taking effect; latchedWord is what scan chain 1 holds.
    void Restart(std::uint32_t latchedWord);

    // What a scan-chain-1 capture sees: the data bus, and BREAKPT, which tells on the first
    // capture after entry whether a watchpoint (1) or a breakpoint (0) stopped the core.
    std::uint32_t DataBus() const { return dataBus_; }
    bool TakeCapturedBreakpoint();

    ArmRegisters& Registers() { return regs_; }
    std::uint32_t Pc() const { return pc_; }

  private:
    struct Fetched {
        std::uint32_t word = 0;
        std::uint32_t address = 0;
        bool afterBreakpoint = false; // the word before it carried BREAKPT
    };
    // A load or store instruction spread over debug clocks.
    struct Executing {
        InstructionEffect effect;
        std::size_t next = 0; // transfer of the coming cycle
        std::optional<std::uint32_t> newPc;
    };

    unsigned InstructionSize() const { return regs_.Thumb() ? 2 : 4; }
    // Debug state after the given number of steps (at once for 0); DBGACK shows from
    // acknowledgedFrom steps before it.
    void ScheduleDebugEntry(std::uint32_t firstFetch, bool watchpoint, std::uint32_t steps,
                            std::uint32_t acknowledgedFrom = 0);
    void EnterDebugState(std::uint32_t firstFetch, bool watchpoint);
    void TakeAbort(std::uint32_t returnAddress, std::uint32_t vector);
    void LeaveDebugState(std::uint32_t pc);
    void FetchCycle(std::uint32_t word, bool breakpoint);
    void ExecuteAtDebugSpeed(const Fetched& instruction);
    void ContinueExecuting(std::uint32_t word);
    void Flush(std::uint32_t newPc);
    // Runs one instruction against memory; returns the new PC when it wrote r15 (the abort
    // vector after a data abort while running), and sets watchpointHit when a data access
    // matched a watchpoint unit.
    // cycles, when given, gets the instruction's clocks with the wait states of its accesses.
    std::optional<std::uint32_t> RunAtSystemSpeed(const Fetched& instruction, bool& watchpointHit,
                                                  unsigned* cycles = nullptr);
    unsigned WaitStates(std::uint32_t address) const;
    // The bus cycles of a system-speed instruction; false when one aborted.
    bool RunTransfers(const InstructionEffect& effect, std::optional<std::uint32_t>& newPc,
                      bool& watchpointHit);

    TargetBus& bus_;
    EmbeddedIce& ice_;
    Options options_;
    ArmRegisters regs_;
    bool debug_ = false;
    std::uint32_t pc_ = 0;    // running: the next instruction
    std::int64_t budget_ = 0; // clocks of this TCK period left (below 0: owed by the last one)
    std::uint64_t cycles_ = 0;
    // On the way into debug state.
    struct PendingEntry {
        std::uint32_t firstFetch;
        bool watchpoint;
        std::uint32_t stepsLeft;
        std::uint32_t acknowledgedFrom;
    };
    std::optional<PendingEntry> pendingEntry_;
    // Debug state: the pipeline.
    std::uint32_t fetchAddress_ = 0;
    std::optional<Fetched> decoding_, fetched_; // fetched_ is the newer
    std::optional<Executing> executing_;
    bool lastFetchHadBreakpoint_ = false;
    std::uint32_t dataBus_ = 0;
    std::optional<bool> entryReason_; // until the first capture
};
