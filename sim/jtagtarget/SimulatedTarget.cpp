/*
 * Turns cable pin levels into TAP activity: SetPins finds rising TCK edges, RisingEdge gives the
 * core its time, shifts the register in use and moves the state machine, and Enter does the work
 * of the state just reached. Captures load a shift register, and updates copy it to the
 * instruction, the chain number, the chain 1 latch or the EmbeddedICE side. What a data scan
 * reaches depends on ir_ and chain_, so both must be set by earlier scans.
 */
#include "sim/jtagtarget/SimulatedTarget.h"

namespace {

constexpr unsigned kIrLength = 4;
constexpr std::uint8_t kIrCapture = 0x1;
constexpr std::uint8_t kScanNCapture = 0x8;
constexpr unsigned kChain1Length = 33, kChain2Length = 38;
constexpr std::uint64_t kChain2Write = 1ull << 37;

std::uint32_t Reverse32(std::uint32_t value) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit, value >>= 1)
        reversed = (reversed << 1) | (value & 1);
    return reversed;
}

} // namespace

SimulatedTarget::SimulatedTarget(TargetBus& bus, std::uint32_t idCode, Arm7Core::Options core)
    : bus_(bus), idCode_(idCode), core_(bus, ice_, core) {}

void SimulatedTarget::SetPins(bool tck, bool tms, bool tdi) {
    bool rising = tck && !tck_;
    tck_ = tck;
    if (rising)
        RisingEdge(tms, tdi);
}

bool SimulatedTarget::Tdo() const {
    // The low bit is visible as soon as the shift state is entered, so a client samples TDO before
    // the edge that shifts it out.
    if (state_ == TapState::ShiftIr)
        return irShift_ & 1;
    if (state_ == TapState::ShiftDr)
        return dr_ & 1;
    return false;
}

void SimulatedTarget::SetResets(bool trst, bool srst) {
    if (trst) {
        // Reaching Test-Logic-Reset through TMS runs only ResetTap; TRST also resets the
        // EmbeddedICE logic.
        ice_.Reset();
        ResetTap();
        state_ = TapState::TestLogicReset;
    }
    if (srst)
        core_.Reset();
}

void SimulatedTarget::ResetTap() {
    ir_ = kIdCode;
    // Chain 3 matches neither register below, so INTEST scans a single bit until SCAN_N selects
    // chain 1 or 2.
    chain_ = 3;
}

void SimulatedTarget::RisingEdge(bool tms, bool tdi) {
    core_.Tck();
    // Tests the state before the move: the edge leaving Run-Test/Idle gives a debug clock, the one
    // entering it does not.
    if (state_ == TapState::RunTestIdle && ir_ == kIntest && chain_ == 1)
        core_.DebugClock(busInput_, breakpointInput_);
    if (state_ == TapState::ShiftDr)
        dr_ = (dr_ >> 1) | (std::uint64_t{tdi} << (drLength_ - 1));
    else if (state_ == TapState::ShiftIr)
        irShift_ = static_cast<std::uint8_t>((irShift_ >> 1) | (tdi << (kIrLength - 1)));
    Enter(NextTapState(state_, tms));
}

void SimulatedTarget::Enter(TapState next) {
    // Idling on in Run-Test/Idle must not restart the core again, so actions run only on a change
    // of state.
    bool entering = next != state_;
    state_ = next;
    if (!entering)
        return;
    switch (next) {
    case TapState::TestLogicReset:
        ResetTap();
        break;
    case TapState::CaptureIr:
        irShift_ = kIrCapture;
        break;
    case TapState::UpdateIr:
        ir_ = irShift_;
        break;
    case TapState::CaptureDr:
        CaptureDr();
        break;
    case TapState::UpdateDr:
        UpdateDr();
        break;
    case TapState::RunTestIdle:
        if (ir_ == kRestart)
            core_.Restart(busInput_);
        break;
    default:
        break;
    }
}

void SimulatedTarget::CaptureDr() {
    dr_ = 0;
    drLength_ = 1; // BYPASS and every code without a register of its own
    if (ir_ == kIdCode) {
        dr_ = idCode_;
        drLength_ = 32;
    } else if (ir_ == kScanN) {
        dr_ = kScanNCapture;
        drLength_ = 4;
    } else if (ir_ == kIntest && chain_ == 1) {
        // Shifted out BREAKPT first, then data bit 31 down to bit 0.
        dr_ = (std::uint64_t{Reverse32(core_.DataBus())} << 1) |
              (core_.TakeCapturedBreakpoint() ? 1 : 0);
        drLength_ = kChain1Length;
    } else if (ir_ == kIntest && chain_ == 2) {
        // Uses the address latched by an earlier scan, so a register read takes two scans: one
        // with bit 37 clear to set the address, one to shift the value out.
        dr_ = ice_.Read(iceReadAddress_, core_.State()) | (std::uint64_t{iceReadAddress_} << 32);
        drLength_ = kChain2Length;
    }
}

void SimulatedTarget::UpdateDr() {
    if (ir_ == kScanN) {
        chain_ = dr_ & 0xF;
    } else if (ir_ == kIntest && chain_ == 1) {
        breakpointInput_ = dr_ & 1;
        busInput_ = Reverse32(static_cast<std::uint32_t>(dr_ >> 1));
    } else if (ir_ == kIntest && chain_ == 2) {
        unsigned address = (dr_ >> 32) & 0x1F;
        if (dr_ & kChain2Write)
            ice_.Write(address, static_cast<std::uint32_t>(dr_));
        else
            iceReadAddress_ = address;
    }
}
