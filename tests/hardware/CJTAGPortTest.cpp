// The bit-banged TAP through a recording driver: the exact pin sequences, the write counts of
// the batching, the cable checks, and captures with and without reads inside the blocks.
#include "hardware/CJTAGPort.h"
#include "hardware/CTalvixPort.h"
#include "tests/hardware/RecordingPortDriver.h"
#include "tests/hardware/TapTrace.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordingPortDriver::Kind;

// Tests the TAP driver against a driver that records requests and supplies TDO bits. Ready() opens
// and starts the port and then empties the recording, so a test sees its own traffic. Writes are
// batched in the access object and must be flushed before they are examined, which Writes() does.
// The port and access references depend on the recorded object declared ahead of them.
class JtagPortTest : public testing::Test {
  protected:
    // Opened and started; the recording starts afterwards.
    void Ready() {
        ASSERT_EQ(jtag.Open(0), 1);
        jtag.Start();
        access.Flush();
        driver->requests.clear();
    }

    std::vector<std::uint8_t> Writes() {
        access.Flush();
        return driver->DataWrites();
    }

    RecordedAccess recorded;
    RecordingPortDriver* driver = recorded.driver;
    CTalvixPort& access = recorded.access;
    CJTAGPort jtag{access};
};

TEST_F(JtagPortTest, InstructionScanWithoutIdleClocksTheStandardPath) {
    Ready();
    jtag.ScanIR(0xE, false);
    std::vector<TapEdge> edges = RisingEdges(Writes());
    std::vector<int> tms, shiftedTdi;
    for (const TapEdge& edge : edges)
        tms.push_back(edge.tms);
    // Four clocks lead from Idle through Select-DR, Select-IR and Capture-IR into Shift-IR, so the
    // instruction bits are on edges 4 to 7.
    for (std::size_t i = 4; i < 8; ++i)
        shiftedTdi.push_back(edges[i].tdi);
    // TMS rises with the last instruction bit, because leaving Shift-IR also shifts a bit. The
    // ninth clock enters Update-IR.
    EXPECT_EQ(tms, (std::vector<int>{1, 1, 0, 0, 0, 0, 0, 1, 1}));
    // 0xE goes out lowest bit first.
    EXPECT_EQ(shiftedTdi, (std::vector<int>{0, 1, 1, 1}));
}

TEST_F(JtagPortTest, NonCapturingScansAreOneBlockWithTheExpectedWriteCounts) {
    Ready();
    // Words are sent in array order, lowest bit first, so bit 0 of the second word becomes the
    // 33rd bit and the scan reads as 0x112345678.
    std::uint32_t in[2] = {0x12345678, 1};
    jtag.ScanDR(33, in, nullptr, true);
    // The byte count pins down the batching: an additional or merged pin write changes it even
    // when the decoded scan stays the same.
    EXPECT_EQ(Writes().size(), 82u);
    EXPECT_EQ(driver->Count(Kind::Block), 1u);
    EXPECT_EQ(driver->Count(Kind::Read), 0u);
    std::vector<TapScan> scans = DecodeScans(driver->DataWrites());
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].Value(), 0x112345678u);
    EXPECT_EQ(scans[0].idleClocks, 0); // the next scan's first clock is the one in Idle

    driver->requests.clear();
    jtag.ResetTap(true);
    EXPECT_EQ(Writes().size(), 27u);
}

TEST_F(JtagPortTest, CapturedBitsFillTheOutputWordsAndNothingAboveTheCount) {
    for (bool inBlock : {false, true}) {
        SCOPED_TRACE(inBlock ? "reads in the block" : "reads at once");
        driver->readsInBlock = inBlock;
        Ready();
        driver->tdoBits.assign(33, true);
        // The second word starts with all bits set, so the result 1 shows that the 31 bits above
        // the count were cleared and not left alone.
        std::uint32_t out[2] = {0, 0xFFFFFFFF};
        jtag.Shift(33, nullptr, out);
        EXPECT_EQ(out[0], 0xFFFFFFFFu);
        EXPECT_EQ(out[1], 1u);
        EXPECT_EQ(driver->Count(Kind::Read), inBlock ? 0u : 33u);
        EXPECT_EQ(driver->Count(Kind::BlockReading), inBlock ? 1u : 0u);
    }
}

// Reads at once take TDO while TCK is low with the new TDI out; inside a block they must land
// at the same places, so both give the same bits.
TEST_F(JtagPortTest, ACaptureGroupCollectsEveryScanInOneRequest) {
    driver->readsInBlock = true;
    Ready();
    // A period of three does not divide 32, so the two words come out different, and swapped or
    // shifted captures would show. Bit 33 of the stream is bit 1 of the second word, giving
    // 0x92492492.
    for (int i = 0; i < 64; ++i)
        driver->tdoBits.push_back(i % 3 == 0);
    std::uint32_t first = 0, second = 0;
    jtag.BeginCaptureGroup();
    jtag.ScanDR(32, nullptr, &first, true);
    jtag.ScanDR(32, nullptr, &second, true);
    // Nothing has been read yet. The output variables receive their bits when the group ends, so
    // they must live until then.
    EXPECT_EQ(driver->Count(Kind::BlockReading), 0u);
    jtag.EndCaptureGroup();
    EXPECT_EQ(driver->Count(Kind::BlockReading), 1u);
    EXPECT_EQ(first, 0x49249249u);
    EXPECT_EQ(second, 0x92492492u);
}

TEST_F(JtagPortTest, StartLeavesPinSixAndTdiHigh) {
    ASSERT_EQ(jtag.Open(0), 1);
    jtag.Start();
    // Bit 0 is TDI and bit 4 is pin 6; TCK (0x02) and TMS (0x04) are low.
    EXPECT_EQ(Writes().back(), 0x11);
}

// The TAP reset and the power-off levels must reach the port before the access ends.
TEST_F(JtagPortTest, StopResetsTheTapAndPowersDownBeforeUnmapping) {
    Ready();
    jtag.Stop();
    ASSERT_EQ(driver->requests.back().kind, Kind::Unmap);
    // Read straight from the driver without a flush by the test, because Stop() has to push its
    // own writes out before unmapping.
    std::vector<TapEdge> edges = RisingEdges(driver->DataWrites());
    // Five clocks with TMS high reach Test-Logic-Reset from whatever state the TAP is in, so eight
    // are more than enough.
    ASSERT_EQ(edges.size(), 8u);
    for (const TapEdge& edge : edges)
        EXPECT_TRUE(edge.tms);
    EXPECT_EQ(driver->DataWrites().back(), 0x10);
}

TEST_F(JtagPortTest, OpenResults) {
    struct Case {
        const char* name;
        bool refuseMapping;
        bool loopBack;
        bool detectInLevel;
        int index;
        int expected;
    };
    // A result of -1 means the port could not be used, and -2 that the loop-back was not found. An
    // input stuck at either level has to fail, so detection cannot rest on seeing just one level.
    for (const Case& c :
         {Case{"cable", false, true, false, 0, 1}, Case{"LPT3", false, true, false, 2, 1},
          Case{"no driver access", true, true, false, 0, -1},
          Case{"index outside LPT1..3", false, true, false, 3, -1},
          Case{"detect in floating low", false, false, false, 0, -2},
          Case{"detect in stuck high", false, false, true, 0, -2}}) {
        SCOPED_TRACE(c.name);
        // These settings persist in the shared driver, so each case sets all three before opening.
        driver->refuseMapping = c.refuseMapping;
        driver->loopBack = c.loopBack;
        driver->detectInLevel = c.detectInLevel;
        EXPECT_EQ(jtag.Open(c.index), c.expected);
        if (c.expected == 1) {
            EXPECT_EQ(driver->mappedBase, CJTAGPort::kBaseAddresses[c.index]);
        }
    }
}

// Each cable drives TCK, TMS and TDI on its own pins beside its fixed levels, and reads TDO
// from its own status bit; the Wiggler's BUSY arrives inverted from the port. Cables without a
// loop-back wire open without detection.
TEST(JtagCableTest, EachCableDrivesAndReadsItsOwnPins) {
    struct Case {
        const char* cable;
        std::uint8_t tdi, tck, tms, fixed;
        std::uint8_t tdoMask;
        bool tdoInverted;
        bool loopBack;
    };
    for (const Case& c : {Case{"default", 0x01, 0x02, 0x04, 0x10, 0x10, false, true},
                          Case{"wiggler", 0x08, 0x04, 0x02, 0x91, 0x80, true, false},
                          Case{"dlc5", 0x01, 0x02, 0x04, 0x10, 0x10, false, false}}) {
        SCOPED_TRACE(c.cable);
        RecordedAccess recorded;
        recorded.driver->loopBack = c.loopBack;
        recorded.driver->tdoMask = c.tdoMask;
        recorded.driver->tdoInvertedByPort = c.tdoInverted;
        CJTAGPort jtag(recorded.access);
        // FindJtagCable gives null for an unknown name, so the dereference relies on the names in
        // this table being known.
        jtag.SetCable(*FindJtagCable(c.cable));
        ASSERT_EQ(jtag.Open(0), 1);
        jtag.Start();
        recorded.access.Flush();
        recorded.driver->requests.clear();

        // The first argument drives TDI and the second TMS. Each clock makes three writes: data
        // with TCK low, the same with TCK high, then low again. For the Wiggler, the first clock
        // is 0x99, 0x9D, 0x99.
        jtag.Clock(true, false, true, false);
        jtag.Clock(false, true, true, false);
        recorded.access.Flush();
        std::uint8_t withTdi = c.fixed | c.tdi, withTms = c.fixed | c.tms;
        EXPECT_EQ(recorded.driver->DataWrites(),
                  (std::vector<std::uint8_t>{withTdi, static_cast<std::uint8_t>(withTdi | c.tck),
                                             withTdi, withTms,
                                             static_cast<std::uint8_t>(withTms | c.tck), withTms}));

        // The first bit read lands in bit 0, so ones at positions 0, 2, 3 and 6 make 0x4D. The
        // same value is expected from the Wiggler, whose inverted input has to be turned back.
        recorded.driver->tdoBits = {true, false, true, true, false, false, true, false};
        std::uint32_t captured = 0;
        jtag.ScanDR(8, nullptr, &captured, true);
        EXPECT_EQ(captured, 0x4Du);
    }
    EXPECT_EQ(FindJtagCable(""), &DefaultJtagCable());
    EXPECT_EQ(FindJtagCable("parport"), nullptr);
}

TEST(CableSignalsTest, Validation) {
    struct Case {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers.
        void (*change)(CableSignals&);
        bool valid;
    };
    const Case cases[] = {
        {"default cable", [](CableSignals&) {}, true},
        {"TMS on an input pin", [](CableSignals& c) { c.tms.pin = 10; }, false},
        {"TDO on an output pin", [](CableSignals& c) { c.tdo.pin = 5; }, false},
        {"TCK on no pin", [](CableSignals& c) { c.tck.pin = 0; }, false},
        {"TDI beyond pin 17", [](CableSignals& c) { c.tdi.pin = 18; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, because ValidateCable may change the cable it is given.
        CableSignals cable = DefaultCable();
        c.change(cable);
        EXPECT_EQ(ValidateCable(cable, 0x378), c.valid);
    }
}

TEST(CableSignalsTest, LoopBackPairsAreOrderedOrClearedAndBadPowerPinsDropped) {
    CableSignals cable = DefaultCable();
    // The pair arrives as output 10 and input 8; validation turns it round, since pin 8 is an
    // output of the port and pin 10 an input.
    std::swap(cable.detectOut, cable.detectIn);
    cable.secondDetectOut.pin = 5;
    cable.secondDetectIn.pin = 6; // two outputs
    cable.power.pin = 11;         // an input
    cable.spare.pin = 14;
    // Faults in the optional signals are repaired and the cable stays valid; a bad pin on TCK,
    // TMS, TDI or TDO rejects it.
    ASSERT_TRUE(ValidateCable(cable, 0x378));
    EXPECT_EQ(cable.detectOut.pin, 8);
    EXPECT_EQ(cable.detectIn.pin, 10);
    EXPECT_EQ(cable.secondDetectOut.pin, 0);
    EXPECT_EQ(cable.secondDetectIn.pin, 0);
    EXPECT_EQ(cable.power.pin, 0);
    EXPECT_EQ(cable.spare.pin, 14);

    CableSignals noLoop = DefaultCable();
    // Pins 8 and 9 are both outputs, so no order makes them a loop and the pair is cleared.
    noLoop.detectIn.pin = 9;
    EXPECT_TRUE(ValidateCable(noLoop, 0x378));
    EXPECT_EQ(noLoop.detectOut.pin, 0);
    noLoop = DefaultCable();
    noLoop.detectIn.pin = 9;
    // The same cable is refused with a port address of 0: without a loop-back pair, a nonzero
    // address is needed.
    EXPECT_FALSE(ValidateCable(noLoop, 0));
}

TEST(CableSignalsTest, ResolutionCombinesTheConfiguredAndThePinsInversion) {
    JtagSignal busy{11, false};
    JtagSignal invertedBusy{11, true};
    JtagSignal tdo{13, true};
    EXPECT_TRUE(ResolvedSignal(busy).inverted);
    // Two inversions cancel: the port inverts BUSY and the configuration inverts it again.
    EXPECT_FALSE(ResolvedSignal(invertedBusy).inverted);
    EXPECT_EQ(ResolvedSignal(tdo).portRegister, PortRegister::Status);
    // Pin 13 is bit 4 of the status register. The port does not invert it, so the configured
    // inversion stands by itself.
    EXPECT_EQ(ResolvedSignal(tdo).mask, 0x10u);
    EXPECT_TRUE(ResolvedSignal(tdo).inverted);
    // A default signal has no pin and resolves to no register.
    EXPECT_EQ(ResolvedSignal(JtagSignal{}).portRegister, PortRegister::None);
}

// The port inverts BUSY and the three control outputs nStrobe, nAutoFeed and nSelectIn; Init
// (pin 16) and the data and other status pins reach the cable as the register holds them.
TEST(CableSignalsTest, ThePinsThePortInvertsResolveInverted) {
    struct Case {
        int pin;
        std::uint32_t controlMask;
        bool inverted;
    };
    for (const Case& c :
         {Case{1, 0x01, true}, Case{14, 0x02, true}, Case{16, 0x04, false}, Case{17, 0x08, true},
          Case{2, 0, false}, Case{11, 0, true}, Case{13, 0, false}}) {
        SCOPED_TRACE(c.pin);
        JtagSignal resolved = ResolvedSignal(JtagSignal{c.pin, false});
        EXPECT_EQ(resolved.inverted, c.inverted);
        // A zero mask marks a pin outside the control register, for which just the inversion is
        // checked.
        if (c.controlMask != 0) {
            EXPECT_EQ(resolved.portRegister, PortRegister::Control);
            EXPECT_EQ(resolved.mask, c.controlMask);
        }
    }
}

} // namespace
