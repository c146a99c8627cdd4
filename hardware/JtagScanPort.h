#pragma once

#include <cstdint>
#include <string>

// A JTAG test access port at the level of whole scans: what the debug logic of a core needs
// from whatever drives the TAP (a cable bit-banged on a parallel port, an adapter behind
// OpenOCD). Bit vectors are arrays of 32-bit words, bit i in bit (i mod 32) of word (i div
// 32), bit 0 shifted first. A scan that does not end in Run-Test/Idle leaves the TAP where
// the next scan goes on without passing Run-Test/Idle.
class JtagScanPort {
  public:
    virtual ~JtagScanPort() = default;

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
