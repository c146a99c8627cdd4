#pragma once

#include "hardware/JtagScanPort.h"

#include <cstdint>
#include <string>

// A TAP that is written down instead of driven: every scan becomes a statement of a Serial
// Vector Format file for a JTAG player. Such a file cannot read anything back, so the debug
// logic does not poll through it: it waits a number of clocks and then has the player check
// the answer (a checked scan's TDO and MASK), stopping where the live path would have failed.
// A capturing ScanDR marks the port failed. The instruction register is 4 bits, scans at most
// 64 bits.
class SvfFilePort : public JtagScanPort {
  public:
    // The TCK frequency the file asks the player for: waits are counted in its clocks.
    static constexpr double kDefaultFrequency = 1e6;

    explicit SvfFilePort(double frequency = kDefaultFrequency) : frequency_(frequency) {}
    // For the next Open.
    void SetFrequency(double frequency) { frequency_ = frequency; }

    // Starts a new file. The index is not used.
    int Open(int index) override;
    // The player's TAP reset, then Run-Test/Idle.
    int Start() override;
    int Stop() override { return 1; }

    void ScanIR(std::uint32_t instruction, bool toIdle) override;
    void ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool toIdle) override;
    void IdleClock() override;
    void BeginCaptureGroup() override {}
    void EndCaptureGroup() override {}
    void Flush() override {}
    bool Failed() const override { return failed_; }

    // One RUNTEST statement for all the clocks.
    void WaitClocks(std::uint64_t clocks) override;
    void WaitBeforeCheck(std::uint64_t clocks) override { WaitClocks(clocks); }
    void ScanDRChecked(int count, std::uint64_t in, const DrCheck& check, DrCapture& out,
                       bool toIdle) override;
    bool CanCapture() const override { return false; }
    // The clocks that span seconds at the file's frequency, at least one.
    std::uint64_t ClocksFor(double seconds) const;
    // A comment line, for a reader of the file.
    void Note(const std::string& text);

    const std::string& Text() const { return text_; }

  private:
    void EndState(const char* command, const char* state, std::string& current);

    double frequency_;
    std::string text_;
    std::string endIr_;
    std::string endDr_;
    bool failed_ = false;
};
