#pragma once

#include <cstdint>
#include <string>

// A JTAG test access port at the level of whole scans: what the debug logic of a core needs
// from whatever drives the TAP (a cable bit-banged on a parallel port, an adapter behind
// OpenOCD). Bit vectors are arrays of 32-bit words, bit i in bit (i mod 32) of word (i div
// 32), bit 0 shifted first. A scan that does not end in Run-Test/Idle leaves the TAP where
// the next scan goes on without passing Run-Test/Idle.
// What a checked DR scan must capture for the path to go on: expected in the bits of mask.
// A port that cannot capture also has the player check assumed in the bits of assumedMask,
// which a live caller reads and handles itself (a core halted in Thumb state is switched to
// ARM state live, while a file can only demand ARM state).
struct DrCheck {
    std::uint64_t expected = 0;
    std::uint64_t mask = 0;
    std::uint64_t assumed = 0;
    std::uint64_t assumedMask = 0;

    bool Matches(std::uint64_t captured) const { return ((captured ^ expected) & mask) == 0; }
};

// The bits a checked scan captured, in the words a ScanDR fills.
struct DrCapture {
    std::uint32_t words[2] = {};

    std::uint64_t Bits() const { return words[0] | std::uint64_t{words[1]} << 32; }
};

class JtagScanPort {
  public:
    virtual ~JtagScanPort() = default;
    // The instruction that selects the one-bit bypass register of the 4-bit instruction
    // register.
    static constexpr std::uint32_t kBypass = 0xF;

    // 1 ready, -1 no access, -2 no cable detected, 0 the cable description is not valid.
    // Open may be called again after Stop.
    virtual int Open(int index) = 0;
    // Puts the TAP into Run-Test/Idle, ready for scans.
    virtual int Start() = 0;
    // Leaves the TAP and ends the access.
    virtual int Stop() = 0;

    virtual void ScanIR(std::uint32_t instruction, bool toIdle) = 0;
    // Without input zeros are shifted; without output TDO is not kept.
    virtual void ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool toIdle) = 0;
    // One TCK in Run-Test/Idle.
    virtual void IdleClock() = 0;
    virtual void IdleClocks(int count) {
        for (int i = 0; i < count; ++i)
            IdleClock();
    }
    // A DR scan under instruction that sets up what later scans reach (a scan-chain select),
    // both scans leaving the TAP out of Run-Test/Idle. A port whose batches begin with a TAP
    // reset makes it again at the start of each.
    virtual void ScanSelection(std::uint32_t instruction, int count, std::uint32_t value) {
        ScanIR(instruction, false);
        ScanDR(count, &value, nullptr, false);
    }

    // BYPASS in the instruction register, which clocks no core logic whatever scan chain is
    // selected, then clocks TCK cycles in Run-Test/Idle.
    virtual void WaitClocks(std::uint64_t clocks) {
        ScanIR(kBypass, true);
        IdleClocks(static_cast<int>(clocks));
    }
    // Before a checked scan whose answer may take up to clocks to be ready: a port that cannot
    // capture spends them here, once; a live port polls instead and does nothing.
    virtual void WaitBeforeCheck(std::uint64_t) {}
    // A DR scan of at most 64 bits whose answer decides whether the path goes on. A live port
    // captures it into out (once the capture group ends, inside one) and the caller compares;
    // a port that cannot capture has the player compare and stop on a mismatch, and puts into
    // out what the player lets pass.
    virtual void ScanDRChecked(int count, std::uint64_t in, const DrCheck& check, DrCapture& out,
                               bool toIdle) {
        (void)check;
        std::uint32_t bits[2] = {static_cast<std::uint32_t>(in),
                                 static_cast<std::uint32_t>(in >> 32)};
        ScanDR(count, bits, out.words, toIdle);
    }
    // False for a port that writes scans down instead of driving a TAP: nothing is read back,
    // and checked scans are the only way to learn what the core did.
    virtual bool CanCapture() const { return true; }

    // While a capture group is open, the bits of capturing scans may arrive only when it ends;
    // a port on a network link then answers all of them in one round trip.
    virtual void BeginCaptureGroup() = 0;
    virtual void EndCaptureGroup() = 0;

    // Sends what the port holds back.
    virtual void Flush() = 0;
    // True where each exchange costs a round trip of a slow link (a USB adapter), so that
    // waiting a number of clocks and checking the answers afterwards beats polling.
    virtual bool RoundTripsAreCostly() const { return false; }
    // True once the port lost its link (a failed request, a closed connection): what was read
    // since reads as 0, and what was sent went nowhere.
    virtual bool Failed() const = 0;
    // What the far end did when the open or the link failed (a server that did not answer, a
    // peer that is not the one expected), for the user; empty when nothing more is known.
    virtual std::string FailureDetail() const { return {}; }
};
