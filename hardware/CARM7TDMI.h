#pragma once

#include "CARMJTAG.h"

#include <cstdio>

// Debug access to an ARM7TDMI core through its EmbeddedICE logic: halts the core, feeds it
// instructions over scan chain 1 and lets single loads and stores run at system speed.
class CARM7TDMI : public CARMJTAG {
  public:
    // The progress notes of the halt ("*" for a core already halted, the Thumb switch) go to
    // notes, never into a front end's own output.
    explicit CARM7TDMI(std::FILE* notes = stderr) : notes_(notes) {}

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

    void SelectScanChain(int chain);
    std::uint32_t ReadIceRegister(std::uint32_t address);
    int WriteIceRegister(std::uint32_t address, std::uint32_t value);

    int SelectedScanChain() const { return selectedScanChain_; }
    int LastBreakpointBit() const { return lastBreakpointBit_; }

  private:
    void SelectChainOneForInstructions();
    void ExecuteAll(std::initializer_list<std::uint32_t> words);
    void ScanChainOneRaw(std::uint32_t word, bool breakpoint, bool toIdle, std::uint32_t* raw);
    std::uint32_t DataFromRaw(const std::uint32_t* raw);

    std::FILE* notes_;
    int selectedScanChain_ = -1;
    int lastBreakpointBit_ = 0;
};
