/*
 * Answers every TAP move from one table, with a row per state that holds its successors for TMS
 * low and high and its printed name. Both functions index the table by casting the enum, so a
 * state added or moved there needs its row at the same position.
 */
#include "sim/jtagtarget/TapController.h"

namespace {

struct Transition {
    TapState onTms0, onTms1;
    const char* name;
};

// Indexed by TapState, in its order.
constexpr Transition kTransitions[] = {
    {TapState::RunTestIdle, TapState::TestLogicReset, "Test-Logic-Reset"},
    {TapState::RunTestIdle, TapState::SelectDrScan, "Run-Test/Idle"},
    {TapState::CaptureDr, TapState::SelectIrScan, "Select-DR-Scan"},
    {TapState::ShiftDr, TapState::Exit1Dr, "Capture-DR"},
    {TapState::ShiftDr, TapState::Exit1Dr, "Shift-DR"},
    {TapState::PauseDr, TapState::UpdateDr, "Exit1-DR"},
    {TapState::PauseDr, TapState::Exit2Dr, "Pause-DR"},
    {TapState::ShiftDr, TapState::UpdateDr, "Exit2-DR"},
    {TapState::RunTestIdle, TapState::SelectDrScan, "Update-DR"},
    {TapState::CaptureIr, TapState::TestLogicReset, "Select-IR-Scan"},
    {TapState::ShiftIr, TapState::Exit1Ir, "Capture-IR"},
    {TapState::ShiftIr, TapState::Exit1Ir, "Shift-IR"},
    {TapState::PauseIr, TapState::UpdateIr, "Exit1-IR"},
    {TapState::PauseIr, TapState::Exit2Ir, "Pause-IR"},
    {TapState::ShiftIr, TapState::UpdateIr, "Exit2-IR"},
    {TapState::RunTestIdle, TapState::SelectDrScan, "Update-IR"},
};

} // namespace

TapState NextTapState(TapState state, bool tms) {
    // Five steps with TMS high end in Test-Logic-Reset from any state; from Shift-DR they pass
    // Exit1-DR, Update-DR, Select-DR-Scan and Select-IR-Scan.
    const Transition& t = kTransitions[static_cast<int>(state)];
    return tms ? t.onTms1 : t.onTms0;
}

const char* TapStateName(TapState state) {
    return kTransitions[static_cast<int>(state)].name;
}
