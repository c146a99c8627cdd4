#include "hardware/CJTAGPort.h"

#include "hardware/CTalvixPort.h"

#include <chrono>
#include <thread>

namespace {

constexpr int kInstructionBits = 4;

void PauseOneMillisecond() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

CJTAGPort::CJTAGPort(CTalvixPort& portAccess) : portAccess_(portAccess) {}

int CJTAGPort::Open(int index) {
    if (index < 0 || index > 2 || !portAccess_.Open(kBaseAddresses[index]))
        return -1;
    portAccess_.EnableBatching();
    baseAddress_ = kBaseAddresses[index];
    signals_ = cable_->wiring;
    resolved_ = false;
    if (!ValidateCable(signals_, baseAddress_))
        return 0;
    for (JtagSignal* signal : {&signals_.tms, &signals_.tck, &signals_.tdi, &signals_.tdo,
                               &signals_.detectOut, &signals_.detectIn, &signals_.secondDetectOut,
                               &signals_.secondDetectIn, &signals_.power, &signals_.spare})
        *signal = ResolvedSignal(*signal);
    resolved_ = true;
    if (signals_.detectOut.portRegister == PortRegister::None)
        return 1;
    if (DetectCable())
        return 1;
    // A loop-back test whose reads failed (a server that accepts and never answers) says
    // nothing of the cable: the port itself was not had.
    if (portAccess_.Failed()) {
        portAccess_.Close();
        return -1;
    }
    return -2;
}

int CJTAGPort::Start() {
    SetPower(true);
    ResetTap(true);
    return 1;
}

// The reset and the idle levels go out before the access ends, whatever the driver.
int CJTAGPort::Stop() {
    ResetTap(false);
    SetPower(false);
    portAccess_.Close();
    return 1;
}

void CJTAGPort::Flush() {
    portAccess_.Flush();
}

bool CJTAGPort::Failed() const {
    return portAccess_.Failed();
}

std::string CJTAGPort::FailureDetail() const {
    return portAccess_.FailureDetail();
}

void CJTAGPort::WriteShadow(PortRegister which) {
    if (which == PortRegister::Data)
        portAccess_.WriteRegister(baseAddress_, dataShadow_);
    else if (which == PortRegister::Control)
        portAccess_.WriteRegister(baseAddress_ + 2, controlShadow_);
}

// A signal without a pin writes both shadows out as they stand.
bool CJTAGPort::SetSignal(const JtagSignal& signal, bool value, bool writeNow) {
    if (!resolved_)
        return false;
    if (signal.portRegister == PortRegister::None) {
        WriteShadow(PortRegister::Data);
        WriteShadow(PortRegister::Control);
        return true;
    }
    if (signal.portRegister == PortRegister::Status)
        return false;
    std::uint32_t& shadow =
        signal.portRegister == PortRegister::Data ? dataShadow_ : controlShadow_;
    // An inverted signal is asserted by clearing its bit: with mask 0x02, true clears bit 1 and
    // false sets it.
    if (value != signal.inverted)
        shadow |= signal.mask;
    else
        shadow &= ~signal.mask;
    if (writeNow)
        WriteShadow(signal.portRegister);
    return true;
}

bool CJTAGPort::SignalFromStatus(const JtagSignal& signal, std::uint8_t status) const {
    return ((status & signal.mask) != 0) != signal.inverted;
}

bool CJTAGPort::ReadSignal(const JtagSignal& signal) {
    if (!resolved_ || signal.portRegister != PortRegister::Status)
        return false;
    return SignalFromStatus(signal,
                            static_cast<std::uint8_t>(portAccess_.ReadRegister(baseAddress_ + 1)));
}

// With the default cable TCK, TMS and TDI share the data register, so the falling edge and the
// new TMS and TDI are one write.
void CJTAGPort::PresentBits(bool tdi, bool tms) {
    // A signal sharing TDI's register changes only the shadow here; the TDI write carries it out.
    SetSignal(signals_.tck, false, signals_.tck.portRegister != signals_.tdi.portRegister);
    SetSignal(signals_.tms, tms, signals_.tms.portRegister != signals_.tdi.portRegister);
    SetSignal(signals_.tdi, tdi, true);
}

// Without a complete pulse TCK stays high; the next clock lowers it with its new bits.
void CJTAGPort::RaiseTck(bool completePulse) {
    SetSignal(signals_.tck, true, true);
    if (completePulse)
        SetSignal(signals_.tck, false, true);
}

bool CJTAGPort::Clock(bool tdi, bool tms, bool completePulse, bool sampleTdo) {
    PresentBits(tdi, tms);
    // TDO is sampled while TCK is still low, before the rising edge moves the TAP on.
    bool result = sampleTdo ? ReadSignal(signals_.tdo) : tms;
    RaiseTck(completePulse);
    return result;
}

void CJTAGPort::Shift(int count, const std::uint32_t* in, std::uint32_t* out) {
    if (count <= 0)
        return;
    // Cleared up front because DeliverCaptures only sets bits. A 33-bit scan clears two words.
    if (out) {
        for (int word = 0; word < (count + 31) / 32; ++word)
            out[word] = 0;
    }
    for (int i = 0; i < count; ++i) {
        // TMS goes high with the last bit, so that bit is shifted and the TAP leaves the shift
        // state on the same clock.
        bool last = i == count - 1;
        bool tdi = in && (in[i / 32] >> (i % 32) & 1);
        PresentBits(tdi, last);
        if (out) {
            // The port access holds the address of this status byte until the flush, so
            // pendingBits_ must not move its elements as it grows.
            pendingBits_.push_back({out, i, 0});
            portAccess_.ReadRegisterLater(baseAddress_ + 1, &pendingBits_.back().status);
        }
        RaiseTck(last);
    }
    if (!captureGroupOpen_)
        DeliverCaptures();
}

// Until EndCaptureGroup the output words of scans hold no results and must stay alive. Groups do
// not nest: the first end closes them.
void CJTAGPort::BeginCaptureGroup() {
    captureGroupOpen_ = true;
}

void CJTAGPort::EndCaptureGroup() {
    captureGroupOpen_ = false;
    DeliverCaptures();
}

void CJTAGPort::DeliverCaptures() {
    if (pendingBits_.empty())
        return;
    portAccess_.Flush();
    for (const PendingBit& pending : pendingBits_) {
        if (signals_.tdo.portRegister == PortRegister::Status &&
            SignalFromStatus(signals_.tdo, pending.status))
            pending.words[pending.bit / 32] |= 1u << (pending.bit % 32);
    }
    pendingBits_.clear();
}

void CJTAGPort::TmsClocks(std::initializer_list<int> tmsValues) {
    for (int tms : tmsValues)
        Clock(false, tms != 0, true, false);
}

// Starts equally from Run-Test/Idle or Update-DR, so scans can follow each other without passing
// through idle. The closing 1 goes from Exit1 to Update-DR.
void CJTAGPort::ScanDR(int count, const std::uint32_t* in, std::uint32_t* out, bool toIdle) {
    TmsClocks({1, 0, 0});
    Shift(count, in, out);
    TmsClocks({1});
    if (toIdle)
        TmsClocks({0});
}

void CJTAGPort::ScanIR(std::uint32_t instruction, bool toIdle) {
    TmsClocks({1, 1, 0, 0});
    std::uint32_t bits = instruction & 0xF;
    Shift(kInstructionBits, &bits, nullptr);
    TmsClocks({1});
    if (toIdle)
        TmsClocks({0});
}

// Five clocks with TMS high reach Test-Logic-Reset from any state; eight leave a margin.
void CJTAGPort::ResetTap(bool toIdle) {
    for (int i = 0; i < 8; ++i)
        Clock(true, true, true, false);
    if (toIdle)
        Clock(true, false, true, false);
}

void CJTAGPort::IdleClock() {
    Clock(false, false, true, false);
}

void CJTAGPort::SetPower(bool on) {
    if (baseAddress_ == 0)
        return;
    dataShadow_ = on ? cable_->powerOnData : cable_->powerOffData;
    controlShadow_ = on ? cable_->powerOnControl : cable_->powerOffControl;
    SetSignal(signals_.power, on, true);
    if (on) {
        // Queued writes must reach the port first, or the pause could elapse before power is on.
        portAccess_.Flush();
        PauseOneMillisecond();
    }
}

// The input has to follow the output both high and low, so a line stuck at either level is
// rejected.
bool CJTAGPort::DetectCable() {
    SetSignal(signals_.detectOut, true, true);
    if (!ReadSignal(signals_.detectIn))
        return false;
    SetSignal(signals_.detectOut, false, true);
    return !ReadSignal(signals_.detectIn);
}
