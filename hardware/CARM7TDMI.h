#pragma once

#include "hardware/CARMJTAG.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <utility>

// Debug access to an ARM7TDMI core through its EmbeddedICE logic: halts the core, feeds it
// instructions over scan chain 1 and lets single loads and stores run at system speed. The core
// is waited for as silicon needs it: the halt until the debug status shows DBGACK, every
// system-speed access until DBGACK and the access-done bit are back, each for a bounded number
// of status reads; an operation whose core does not answer returns 0. Reads check the core's
// mode after each load, and a load that took the Abort mode fails the read.
class CARM7TDMI : public CARMJTAG {
  public:
    // Why the last operation that returned 0 failed.
    enum class Failure { None, NoAnswer, DataAbort };
    // Status reads a handshake waits at most: far longer than any core takes, short enough
    // that a dead one is reported within a second.
    static constexpr int kStatusReads = 1000;

    // The note of the halt's switch from Thumb state goes to notes, never into a front end's
    // own output.
    explicit CARM7TDMI(std::FILE* notes = stderr) : notes_(notes) {}

    // On a port that cannot capture (a JTAG player's file) every wait becomes clocks followed
    // by a check of the debug status, the halt expects ARM state, and memory is checked
    // (CheckWords) instead of read.
    // Clocks a check waits there: far more than a system-speed access or a halt takes.
    static constexpr std::uint64_t kCheckWaitClocks = 1000;

    std::uint32_t ReadIdCode() override;
    void ExecuteInstruction(std::uint32_t word, bool breakpoint, bool toIdle) override;
    std::uint32_t ExecuteInstructionCapture(std::uint32_t word, bool breakpoint,
                                            bool toIdle) override;
    void WriteDebugControl(std::uint32_t value) override;
    std::uint32_t ReadDebugStatus() override;
    int EnterDebugState() override;
    int RestartAtZero() override;
    int ReadWords(std::uint32_t address, std::uint32_t* destination, int count) override;
    int WriteMemory(std::uint32_t address, std::uint32_t value, int size) override;

    // Halfword stores in the given order, their addresses and values loaded into the core in
    // one go: up to kMaxHalfwordWrites of them. 1, or 0 when one was not answered (or too many
    // were asked for).
    static constexpr std::size_t kMaxHalfwordWrites = 4;
    int WriteHalfwords(std::span<const std::pair<std::uint32_t, std::uint16_t>> writes);

    // Halfword stores checked by reading back, for a port whose round trips are costly: for
    // each word the store before (a flash's program command), the word at address on, and
    // the halfword read back from there, all in one exchange. Every system-speed access is
    // given kAccessWaitClocks and its debug status is captured; the stores of a word run only
    // while every word before it read back as written (the core checks it), so nothing
    // reaches a flash that is not done with the word before. The number of words, from the
    // first, that read back as written with every status showing the core back; nothing when
    // the core did not come back at all.
    std::optional<std::size_t> StoreHalfwordsChecked(std::pair<std::uint32_t, std::uint16_t> before,
                                                     std::uint32_t address,
                                                     std::span<const std::uint16_t> words);
    // Clocks a system-speed access is given in a checked batch: several times what a core
    // takes, whose access lasts a few of its own clocks.
    static constexpr int kAccessWaitClocks = 32;

    // Checks that count words from address equal expected in the bits of masks, and that no
    // load aborted: 1, or 0 when one did not match, aborted or the core did not answer. In a
    // player's file the player checks them and stops where they differ.
    int CheckWords(std::uint32_t address, const std::uint32_t* expected, const std::uint32_t* masks,
                   int count);

    // Runs code on the core from entry with R0 on loaded from registers (up to 12 of them),
    // until it fetches the instruction at exit, where watchpoint 0 stops it; interrupts stay
    // off. The core is left running: WaitUntilHalted ends the run.
    int RunCode(std::uint32_t entry, std::uint32_t exit, std::span<const std::uint32_t> registers);
    // Streams words into the comms channel's data read register, one scan each and no TDO
    // read: the running code collects each before the next arrives.
    void SendComms(std::span<const std::uint32_t> words);
    // The next word the running code wrote to the comms channel; nothing when none came by the
    // deadline or once stop answered true.
    // polls: how many control reads it took.
    std::optional<std::uint32_t> ReceiveComms(std::chrono::steady_clock::time_point deadline,
                                              const std::function<bool()>& stop,
                                              int* polls = nullptr);
    // TCK periods that reach no core logic, while code runs: no round trip on any port.
    void IdleWhileRunning(int clocks);
    // Waits for the code to stop at its exit; 1 once halted, with watchpoint 0 disabled again.
    int WaitUntilHalted();

    void SelectScanChain(int chain);
    std::uint32_t ReadIceRegister(std::uint32_t address);
    int WriteIceRegister(std::uint32_t address, std::uint32_t value);

    int SelectedScanChain() const { return selectedScanChain_; }
    // True while every system-speed access since the halt was done by the first status read
    // after it: only then do several of them travel in one exchange (a read's loads, a checked
    // batch), whose later scans would otherwise reach a core still at system speed.
    bool SystemSpeedAccessesAreQuick() const { return quickAccesses_; }
    int LastBreakpointBit() const { return lastBreakpointBit_; }
    Failure LastFailure() const { return lastFailure_; }

  private:
    // Reads the debug status until all the bits are set; nothing once the reads are used up
    // or the port has failed. A port that cannot capture waits its clocks and has the player
    // check, once, that the bits are set and clearInFile clear.
    // reads: how many status reads it took.
    std::optional<std::uint32_t> WaitForStatus(std::uint32_t bits, std::uint32_t clearInFile = 0,
                                               int* reads = nullptr);
    // Runs the instruction after the marked one at system speed and waits for the core.
    bool RunAtSystemSpeed();
    static constexpr int kWordsPerLoad = 8;
    // What one load's capture brings: the debug status, the loaded words and the mode.
    struct LoadCapture {
        int count = 0;
        std::uint32_t status = 0;
        std::uint32_t raw[kWordsPerLoad + 1][2] = {};

        bool CoreWasBack() const;
        // The words; false when the core took the Abort mode.
        bool TakeWords(std::uint32_t* destination) const;
    };
    // Loads count (1 to 8) words from R0 on into R1.. with R0 advancing, and captures them and
    // the core's mode in one exchange; the capture is scanned before the status is known, and
    // again once the core is back if it was not.
    bool ReadGroup(std::uint32_t* destination, int count);
    void QueueCapture(LoadCapture& capture, bool drainFirst);
    int ReadAgainOnceBack(std::uint32_t address, std::uint32_t* destination, int count);
    int ReadLoadsOneByOne(std::uint32_t* destination, int count);
    int FailByDataAbort();
    void DrainPipeline();
    // In a checked batch: the marked NOP, the instruction at system speed, the wait, its
    // status captured, and chain 1 selected again.
    void QueueSystemSpeed(std::uint32_t instruction, std::uint32_t* status);
    void LoadDataRegisters(std::span<const std::uint16_t> words);
    // Stores the loaded words and the mode and checks them; false when one differs, with the
    // failure a differing mode means.
    bool CheckGroup(const std::uint32_t* expected, const std::uint32_t* masks, int count);
    void LoadAddress(std::uint32_t address);
    void LoadGroup(int count);
    void EnterSupervisorMode();
    void ReadIceRegisterInto(std::uint32_t address, std::uint32_t* value);
    void SelectChainOneForInstructions();
    void ExecuteAll(std::initializer_list<std::uint32_t> words);
    void ScanChainOneRaw(std::uint32_t word, bool breakpoint, bool toIdle, std::uint32_t* raw);
    std::uint32_t DataFromRaw(const std::uint32_t* raw);
    static std::uint32_t DataBitsFromRaw(const std::uint32_t* raw);

    std::FILE* notes_;
    int selectedScanChain_ = -1;
    int lastBreakpointBit_ = 0;
    Failure lastFailure_ = Failure::None;
    bool quickAccesses_ = true;
};
