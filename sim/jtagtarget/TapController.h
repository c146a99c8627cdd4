#pragma once

// The 16 states of an IEEE 1149.1 test access port.
enum class TapState {
    TestLogicReset,
    RunTestIdle,
    SelectDrScan,
    CaptureDr,
    ShiftDr,
    Exit1Dr,
    PauseDr,
    Exit2Dr,
    UpdateDr,
    SelectIrScan,
    CaptureIr,
    ShiftIr,
    Exit1Ir,
    PauseIr,
    Exit2Ir,
    UpdateIr,
};

// The state a rising TCK edge with the given TMS leads to.
TapState NextTapState(TapState state, bool tms);

const char* TapStateName(TapState state);
