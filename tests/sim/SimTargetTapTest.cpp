// The simulated target's TAP through its remote_bitbang input.
#include "tests/sim/BitbangCable.h"

#include <gtest/gtest.h>

#include <map>
#include <queue>
#include <vector>

namespace {

using S = TapState;

// IEEE 1149.1 state diagram: the state after a rising TCK with TMS 0 and with TMS 1.
struct Row {
    S state, onTms0, onTms1;
};
// Each state has one row, so the table serves both to steer the TAP to a state and to give the
// expected next one. Five rising edges with TMS 1 reach Test-Logic-Reset from any row: Shift-DR
// goes through Exit1-DR, Update-DR, Select-DR-Scan and Select-IR-Scan.
const Row kStateTable[] = {
    {S::TestLogicReset, S::RunTestIdle, S::TestLogicReset},
    {S::RunTestIdle, S::RunTestIdle, S::SelectDrScan},
    {S::SelectDrScan, S::CaptureDr, S::SelectIrScan},
    {S::CaptureDr, S::ShiftDr, S::Exit1Dr},
    {S::ShiftDr, S::ShiftDr, S::Exit1Dr},
    {S::Exit1Dr, S::PauseDr, S::UpdateDr},
    {S::PauseDr, S::PauseDr, S::Exit2Dr},
    {S::Exit2Dr, S::ShiftDr, S::UpdateDr},
    {S::UpdateDr, S::RunTestIdle, S::SelectDrScan},
    {S::SelectIrScan, S::CaptureIr, S::TestLogicReset},
    {S::CaptureIr, S::ShiftIr, S::Exit1Ir},
    {S::ShiftIr, S::ShiftIr, S::Exit1Ir},
    {S::Exit1Ir, S::PauseIr, S::UpdateIr},
    {S::PauseIr, S::PauseIr, S::Exit2Ir},
    {S::Exit2Ir, S::ShiftIr, S::UpdateIr},
    {S::UpdateIr, S::RunTestIdle, S::SelectDrScan},
};

// TMS sequences from Test-Logic-Reset to every state, found on the table above.
std::map<S, std::vector<bool>> PathsFromReset() {
    std::map<S, std::vector<bool>> paths{{S::TestLogicReset, {}}};
    std::queue<S> open;
    open.push(S::TestLogicReset);
    // Breadth-first search: states leave the queue in order of distance, so the first path found
    // to a state is a shortest one. Shift-DR gets 0, 1, 0, 0.
    while (!open.empty()) {
        S from = open.front();
        open.pop();
        for (const Row& row : kStateTable) {
            if (row.state != from)
                continue;
            for (bool tms : {false, true}) {
                S to = tms ? row.onTms1 : row.onTms0;
                // The first path is kept; this also ends loops such as Pause-DR back to itself.
                if (paths.count(to))
                    continue;
                paths[to] = paths[from];
                paths[to].push_back(tms);
                open.push(to);
            }
        }
    }
    return paths;
}

// Takes each of the 32 edges on a fresh rig, so a wrong step on one edge cannot move the starting
// point of another.
TEST(SimTargetTap, FollowsTheStateTableOnEveryEdge) {
    auto paths = PathsFromReset();
    // Every state needs a path here, since operator[] below would quietly give a missing one an
    // empty path and leave the TAP in reset.
    ASSERT_EQ(paths.size(), 16u);
    for (const Row& row : kStateTable) {
        for (bool tms : {false, true}) {
            SCOPED_TRACE(std::string(TapStateName(row.state)) + (tms ? " TMS 1" : " TMS 0"));
            TargetRig rig;
            rig.cable.Send("t"); // TRST
            rig.cable.Send("r");
            ASSERT_EQ(rig.target.State(), S::TestLogicReset);
            for (bool step : paths[row.state])
                rig.cable.Clock(step);
            ASSERT_EQ(rig.target.State(), row.state);
            rig.cable.Clock(tms);
            EXPECT_EQ(rig.target.State(), tms ? row.onTms1 : row.onTms0);
        }
    }
}

TEST(SimTargetTap, StateChangesOnlyOnTheRisingEdge) {
    TargetRig rig;
    rig.cable.ResetToIdle();
    // A digit carries TCK in bit 2, TMS in bit 1 and TDI in bit 0, so 2 only prepares TMS and 6
    // then raises TCK.
    rig.cable.Send("2"); // TMS high, TCK low
    EXPECT_EQ(rig.target.State(), S::RunTestIdle);
    rig.cable.Send("6");
    EXPECT_EQ(rig.target.State(), S::SelectDrScan);
    rig.cable.Send("6"); // TCK already high: no edge
    EXPECT_EQ(rig.target.State(), S::SelectDrScan);
}

TEST(SimTargetTap, CapturesIrOneAndIdCodeAfterResetAndBypassesUnknownCodes) {
    TargetRig rig;
    rig.cable.ResetToIdle();
    // No instruction has been scanned yet, so this shows that reset itself selects IDCODE.
    EXPECT_EQ(rig.cable.ScanDr(32, 0, true), SimulatedTarget::kDefaultIdCode);
    // An IR scan returns the captured value, not the previous instruction. The list must end with
    // 0xF, BYPASS, because the DR scan after the loop depends on it.
    for (std::uint8_t code : {0x0, 0x1, 0x3, 0x5, 0x7, 0x9, 0xF})
        EXPECT_EQ(rig.cable.ScanIr(code, true), 0x1u) << int(code);
    // BYPASS: one bit that captures 0, so the ones shifted in come out one clock late.
    EXPECT_EQ(rig.cable.ScanDr(8, 0xFF, true), 0xFEu);
    rig.cable.ScanIr(0x7, true); // HIGHZ, unmodelled: acts as BYPASS
    EXPECT_EQ(rig.cable.ScanDr(8, 0xFF, true), 0xFEu);
    rig.cable.ScanIr(SimulatedTarget::kIdCode, true);
    EXPECT_EQ(rig.cable.ScanDr(32, 0, true), SimulatedTarget::kDefaultIdCode);
}

TEST(SimTargetTap, ScanChainSelectionSurvivesInstructionChangesUntilReset) {
    TargetRig rig;
    rig.cable.ResetToIdle();
    rig.cable.ScanIr(SimulatedTarget::kScanN, true);
    rig.cable.ScanDr(4, 2, true);
    // INTEST comes last because the DR scans below reach the selected chain through it.
    for (std::uint8_t code : {SimulatedTarget::kIdCode, SimulatedTarget::kRestart,
                              SimulatedTarget::kBypass, SimulatedTarget::kIntest})
        rig.cable.ScanIr(code, true);
    EXPECT_EQ(rig.target.SelectedChain(), 2u);
    // Chain 2 is 38 bits: the comms control register reads EmbeddedICE version 1.
    constexpr std::uint64_t kReadCommsControl = std::uint64_t{4} << 32;
    // Bits 0 to 31 are data, 32 to 36 the register address and 37 the write flag, 0 here. The
    // first scan hands over address 4, the second brings out that register's value, and the mask
    // drops the bits above the data.
    rig.cable.ScanDr(38, kReadCommsControl, true);
    EXPECT_EQ(rig.cable.ScanDr(38, kReadCommsControl, true) & 0xFFFFFFFF, 0x10000000u);

    rig.cable.Send("t"); // TRST
    rig.cable.Send("r");
    EXPECT_EQ(rig.target.Instruction(), SimulatedTarget::kIdCode);
    EXPECT_NE(rig.target.SelectedChain(), 2u);
}

TEST(SimTargetBitbang, AnswersEverySampleInOrderAndIgnoresUnknownBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string replies;
        bool goesOn;
    };
    // After the prefix the TAP sits in Shift-DR with IDCODE 0x3F0F0F0F, shifted on to bit 3
    // (1); bit 4 is 0, so any clock too many shows.
    const std::string atBit3 = "r262626262604260404"
                               "040404";
    // The array holds a NUL, so the string is built with an explicit length; sizeof minus 1 leaves
    // out only the terminator.
    static constexpr char stray[] = "BbZzOocdefgxy\n\0\xff";
    // In the second case two samples read bit 3, then 0 and 4 make one TCK pulse and the last
    // sample reads bit 4, giving 110. In the last case nothing after Q is answered.
    const Case cases[] = {
        {"blink, sleep, SWD and stray bytes", std::string(stray, sizeof stray - 1), "", true},
        {"samples between other bytes", atBit3 + "RBRb0Z4R", "110", true},
        {"unknown bytes do not clock", atBit3 + "8R9R:R", "111", true},
        {"quit ends the session", atBit3 + "RQ04R", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetRig rig;
        RemoteBitbang session(rig.target, false);
        std::string replies;
        bool goesOn = session.Feed(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                   c.bytes.size(), replies);
        EXPECT_EQ(replies, c.replies);
        EXPECT_EQ(goesOn, c.goesOn);
    }
}

TEST(SimTargetBitbang, SystemResetRestartsTheCoreButKeepsTheTap) {
    TargetRig rig;
    rig.cable.ResetToIdle();
    rig.cable.ScanIr(SimulatedTarget::kScanN, true);
    rig.cable.ScanDr(4, 2, true);
    rig.cable.ScanIr(SimulatedTarget::kIntest, true);
    // 0x20 above the data sets bit 37, making this a write to address 0, the debug control
    // register, where bit 1 is DBGRQ.
    rig.cable.ScanDr(38, 0x2 | (std::uint64_t{0x20} << 32), true); // DBGRQ
    rig.cable.Clock(false);
    ASSERT_TRUE(rig.target.Core().InDebugState());
    // The request is withdrawn before the reset, so that it cannot put the restarted core back
    // into debug state.
    rig.cable.ScanDr(38, 0x0 | (std::uint64_t{0x20} << 32), true);
    // s asserts the system reset with TRST inactive and r releases it, so the chain and
    // instruction must outlive it.
    rig.cable.Send("s");
    rig.cable.Send("r");
    EXPECT_FALSE(rig.target.Core().InDebugState());
    EXPECT_EQ(rig.target.Core().Pc(), 0u);
    EXPECT_EQ(rig.target.SelectedChain(), 2u);
    EXPECT_EQ(rig.target.Instruction(), SimulatedTarget::kIntest);
}

} // namespace
