#pragma once

#include "hardware/CableSignals.h"
#include "hardware/JtagCables.h"
#include "hardware/JtagScanPort.h"

#include <cstdint>
#include <deque>
#include <vector>

class CTalvixPort;

// An IEEE 1149.1 test access port, bit-banged on the pins of a parallel port through a cable.
// It knows nothing of the chip behind the TAP: clocks, shifts, whole IR and DR scans, a TAP
// reset, the cable's power lines and its loop-back test.
class CJTAGPort : public JtagScanPort {
  public:
    static constexpr std::uint32_t kBaseAddresses[] = {0x378, 0x278, 0x3BC};

    explicit CJTAGPort(CTalvixPort& portAccess);

    // The cable the next Open uses; the default cable until then.
    void SetCable(const JtagCable& cable) { cable_ = &cable; }

    // 1 ready, -1 no access to the parallel port (or its driver failed during the loop-back
    // test, and the port is released), -2 no cable detected, 0 the cable
    // description is not valid. The port stays open after -2. A cable without a loop-back
    // wire cannot be detected and is taken as there.
    int Open(int index) override;
    // Powers the lines and resets the TAP into Run-Test/Idle.
    int Start() override;
    // Resets the TAP, powers the lines down, and ends the port access.
    int Stop() override;

    // One TCK cycle; the sampled TDO bit when sampling, otherwise tms.
    bool Clock(bool tdi, bool tms, bool completePulse, bool sampleTdo);
    // Shifts count bits through the selected register, leaving the Shift state with the last.
    // Without input zeros are shifted; without output TDO is not sampled.
    void Shift(int count, const std::uint32_t* in, std::uint32_t* out);
    // From Run-Test/Idle or an Update state through Capture, Shift and Update.
    void ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool toIdle) override;
    void ScanIR(std::uint32_t instruction, bool toIdle) override;
    void ResetTap(bool toIdle);
    void IdleClock() override;
    void SetPower(bool on);
    bool DetectCable();

    void BeginCaptureGroup() override;
    void EndCaptureGroup() override;

    void Flush() override;
    bool Failed() const override;
    std::string FailureDetail() const override;
    const CableSignals& Signals() const { return signals_; }

  private:
    struct PendingBit {
        std::uint32_t* words;
        int bit;
        std::uint8_t status;
    };

    bool SetSignal(const JtagSignal& signal, bool value, bool writeNow);
    void PresentBits(bool tdi, bool tms);
    void RaiseTck(bool completePulse);
    bool ReadSignal(const JtagSignal& signal);
    bool SignalFromStatus(const JtagSignal& signal, std::uint8_t status) const;
    void WriteShadow(PortRegister which);
    void TmsClocks(std::initializer_list<int> tmsValues);
    void DeliverCaptures();

    CTalvixPort& portAccess_;
    CableSignals signals_;
    std::uint32_t baseAddress_ = 0;
    std::uint32_t dataShadow_ = 0;
    std::uint32_t controlShadow_ = 0;
    bool resolved_ = true;
    const JtagCable* cable_ = &DefaultJtagCable();
    bool captureGroupOpen_ = false;
    std::deque<PendingBit> pendingBits_;
};
