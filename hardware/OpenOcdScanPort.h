#pragma once

#include "hardware/JtagScanPort.h"
#include "hardware/OpenOcdTclLink.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The TAP of the first (and only) JTAG tap a running OpenOCD declares, driven through its Tcl
// server: OpenOCD set up with the adapter and a bare TAP, no target, so that nothing but
// these scans reaches the core. Every Tcl irscan, drscan and runtest is one queue flush for
// OpenOCD, which on a USB adapter is a round trip; only svf batches. So the scans are held
// back until one must answer (or Flush), and everything held back goes out as one SVF file
// played through the same connection. A scan that answers is written with a TDO compare
// against 0 and the player told to go on past mismatches: its log names the line and the bits
// read of each scan that did not read 0. OpenOCD's player resets the TAP first: each file
// therefore begins with the last scan-chain select and instruction. The files are written in
// a folder of this machine, so OpenOCD must run here too. Scans are at most 64 bits long, the
// instruction register 4 bits.
class OpenOcdScanPort : public JtagScanPort {
  public:
    explicit OpenOcdScanPort(std::string address);
    ~OpenOcdScanPort() override;

    // 1, or -1 when no OpenOCD answers at the address or it declares no TAP. The index is not
    // used: OpenOCD's configuration names the adapter. What answers instead of OpenOCD must
    // answer its first request within kProbeTimeout, which OpenOCD does at once.
    int Open(int index) override;
    int Start() override;
    int Stop() override;

    void ScanIR(std::uint32_t instruction, bool toIdle) override;
    void ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool toIdle) override;
    void IdleClock() override;
    void IdleClocks(int count) override;
    void ScanSelection(std::uint32_t instruction, int count, std::uint32_t value) override;
    void BeginCaptureGroup() override;
    void EndCaptureGroup() override;
    void Flush() override;
    bool Failed() const override { return failed_; }
    bool RoundTripsAreCostly() const override { return true; }
    std::string FailureDetail() const override { return failureDetail_; }

    static constexpr std::chrono::milliseconds kProbeTimeout{5000};
    // The player's log holds at most a line for each answering scan.
    static constexpr std::size_t kReplyBytesPerAnswer = 4096;

  private:
    enum class Kind { Ir, Dr, Idle };
    struct Scan {
        Kind kind;
        int bits = 0; // the clocks of Idle
        std::uint64_t value = 0;
        bool toIdle = true;
        std::uint32_t* out = nullptr;
        bool selects = false;
    };
    // What the TAP holds after the scans sent so far, which each file restores after the
    // player's reset.
    struct TapContext {
        std::optional<Scan> selection;
        std::uint32_t selectionInstruction = 0;
        std::optional<std::uint32_t> instruction;
    };
    // A file's text and the line of each answering scan, in order.
    struct SvfBatch {
        std::string text;
        std::vector<int> answerLines;
    };

    void Queue(const Scan& scan);
    void Send();
    SvfBatch Batch(const std::vector<Scan>& scans) const;
    std::optional<std::string> WriteBatch(const std::string& text);
    static void Advance(const Scan& scan, TapContext& context);
    bool Deliver(const std::string& reply, const std::vector<Scan>& scans,
                 const std::vector<int>& answerLines);
    void RemoveFolder();
    void NoteLinkFailure(const std::string& what);

    std::string address_;
    OpenOcdTclLink link_;
    std::string tap_;
    std::filesystem::path folder_;
    std::vector<Scan> queue_;
    TapContext sent_;
    bool groupOpen_ = false;
    bool failed_ = false;
    std::string failureDetail_;
};
