// The ARM7TDMI debug layer through a recording driver: which scans each operation makes, in
// what order, and how captured bits become words.
#include "hardware/CARM7TDMI.h"
#include "hardware/CJTAGPort.h"
#include "hardware/CTalvixPort.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/RecordingPortDriver.h"
#include "tests/hardware/TapTrace.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Kind = RecordingPortDriver::Kind;
// MOV R0, R0, which fills the pipeline while an earlier instruction moves its data over the bus.
// It is text because scans are compared as listing lines.
const std::string kNop = "E1A00000";

// Eight digits are a minimum, not a limit: a 38-bit scan prints as ten, such as 2C000001F0.
std::string Hex(std::uint64_t value) {
    char text[20];
    std::snprintf(text, sizeof(text), "%08llX", static_cast<unsigned long long>(value));
    return text;
}

// One line per scan: "IR 4", a chain-1 word ("E1A00000", with " bp" when its breakpoint bit
// is set), or "DR<bits> <value>".
std::vector<std::string> Listing(const std::vector<TapScan>& scans) {
    std::vector<std::string> lines;
    for (const TapScan& scan : scans) {
        if (scan.instruction) {
            lines.push_back("IR " + std::to_string(scan.Value()));
        } else if (scan.bits.size() == 33) {
            std::uint32_t word = 0;
            for (int i = 0; i < 32; ++i)
                word |= static_cast<std::uint32_t>(scan.bits[32 - i]) << i;
            lines.push_back(Hex(word) + (scan.bits[0] ? " bp" : ""));
        } else {
            lines.push_back("DR" + std::to_string(scan.bits.size()) + " " + Hex(scan.Value()));
        }
    }
    return lines;
}

std::vector<std::string> Repeat(const std::string& line, int times) {
    return std::vector<std::string>(static_cast<std::size_t>(times), line);
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Holds an ARM7 controller on top of a JTAG port whose driver records requests and plays back
// queued input bits. A test attaches, queues captures in the exact order the operation will shift
// them out, runs it, and compares the listing of its scans. A capture too many or too few shifts
// everything read after it.
class Arm7Test : public testing::Test {
  protected:
    Arm7Test() : notes(std::tmpfile()) {}
    ~Arm7Test() override {
        if (notes)
            std::fclose(notes);
    }

    // Opened, started and attached; the recording starts afterwards.
    void Attach(CARM7TDMI& controller) {
        // A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_EQ(jtag.Open(0), 1);
        jtag.Start();
        controller.Attach(jtag);
        // Setup requests still buffered in the port have to reach the driver before the recording
        // is cleared, or they would show up among the test's own scans.
        access.Flush();
        driver->requests.clear();
    }

    std::vector<std::string> Scans() {
        // Requests may still be buffered, so they are pushed out first. The recording is not
        // cleared: a second call lists the earlier scans again unless the test empties it.
        access.Flush();
        return Listing(DecodeScans(driver->DataWrites()));
    }

    // What a chain-1 capture shifts out: the breakpoint bit, then data bits 31 down to 0.
    void CaptureWord(std::uint32_t word) {
        driver->tdoBits.push_back(false);
        for (int i = 31; i >= 0; --i)
            driver->tdoBits.push_back(word >> i & 1);
    }
    // What a 32-bit EmbeddedICE capture shifts out: bit 0 first.
    void CaptureRegister(std::uint32_t value) {
        // The order is the reverse of a chain-1 word's, and there is no leading breakpoint bit;
        // mixing up the two helpers gives mirrored values.
        for (int i = 0; i < 32; ++i)
            driver->tdoBits.push_back(value >> i & 1);
    }

    // Members are initialized in declaration order, and each builds on those above it: the driver
    // and access come from the recording, the JTAG port from access, and the controller from the
    // notes file.
    RecordedAccess recorded;
    RecordingPortDriver* driver = recorded.driver;
    CTalvixPort& access = recorded.access;
    CJTAGPort jtag{access};
    std::FILE* notes;
    CARM7TDMI arm{notes};
};

// SCAN_N, the chain number, then INTEST, which connects the selected chain for the scans that
// follow.
const std::vector<std::string> kSelectChainOne = {"IR 2", "DR4 00000001", "IR 12"};

// LDMIA R0, {R0}: the core takes its load data from the bus after two further instructions, so the
// address is scanned in at that point as if memory had supplied it.
std::vector<std::string> LoadR0(const std::string& address) {
    return {"E8900001", kNop, kNop, address, kNop, kNop};
}

// The debug status read of a handshake.
const std::vector<std::string> kStatusRead = {"IR 2", "DR4 00000002", "IR 12", "DR6 00000001",
                                              "DR32 00000000"};

// One load: NOP with the breakpoint bit, then the load of count registers with R0 advancing,
// which is what runs at system speed; the status, the registers stored out and the mode.
std::vector<std::string> LoadGroup(int count) {
    // The list starts at R1 because R0 holds the address. Three registers give ((1 << 3) - 1) << 1
    // = 0x0E, that is R1 to R3; eight give 0x1FE, R1 to R8, which leaves R9 free for the mode.
    std::uint32_t registers = ((1u << count) - 1) << 1;
    // The status read moves to chain 2, so chain 1 has to be selected again before the registers
    // can be stored out. The last instructions copy CPSR to R9 and store it, which brings out the
    // mode.
    return Join({{kNop + " bp", Hex(0xE8B00000 | registers), "IR 4"},
                 kStatusRead,
                 kSelectChainOne,
                 {Hex(0xE8800000 | registers), kNop, kNop},
                 Repeat(kNop, count),
                 {"E10F9000", "E58F9000", kNop, kNop, kNop}});
}

TEST_F(Arm7Test, ReadWordsLoadsOnlyTheWordsAskedForAndChecksTheMode) {
    for (bool inBlock : {false, true}) {
        SCOPED_TRACE(inBlock ? "reads in the block" : "reads at once");
        driver->readsInBlock = inBlock;
        // A controller remembers its selected chain and skips a repeated selection. A new one in
        // each pass makes the listing start with the full selection again.
        CARM7TDMI arm(notes);
        Attach(arm);
        // Bit 0 of the debug status says the core is in debug state, and bit 3 that its memory
        // access is over; 0x09 is therefore a core that has come back.
        CaptureRegister(0x09);
        for (std::uint32_t word : {0x11223344u, 0xCAFEBABEu, 0x00000001u})
            CaptureWord(word);
        // Supervisor mode, 0x13, with both interrupt disable bits, 0xC0. The mode is captured
        // after the words and shows whether the load aborted.
        CaptureWord(0xD3);
        std::uint32_t words[3] = {};
        ASSERT_EQ(arm.ReadWords(0x1000, words, 3), 1);
        EXPECT_EQ(words[0], 0x11223344u);
        EXPECT_EQ(words[1], 0xCAFEBABEu);
        EXPECT_EQ(words[2], 0x00000001u);
        EXPECT_EQ(Scans(), Join({kSelectChainOne, LoadR0("00001000"), LoadGroup(3)}));
        // One read request per captured bit: 32 for the status and 33 for each of the three words
        // and the mode, 164 in all. Reads placed in the block need no separate request.
        EXPECT_EQ(driver->Count(Kind::Read), inBlock ? 0u : 32 + 4u * 33);
    }
}

TEST_F(Arm7Test, ReadWordsOfNineTakesTwoGroupsAndCountZeroOnlyLoadsTheAddress) {
    Attach(arm);
    for (int count : {8, 1}) {
        CaptureRegister(0x09);
        // Runs count + 1 times, for the words and the mode after them. Every capture is 0xD3, so
        // the one taken as the mode passes.
        for (int i = 0; i <= count; ++i)
            CaptureWord(0xD3);
    }
    std::uint32_t words[9] = {};
    ASSERT_EQ(arm.ReadWords(0x2000, words, 9), 1);
    EXPECT_EQ(Scans(), Join({kSelectChainOne, LoadR0("00002000"), LoadGroup(8), LoadGroup(1)}));

    driver->requests.clear();
    EXPECT_EQ(arm.ReadWords(0x3000, words, 0), 1);
    // Chain 1 is still selected from the read before, so INTEST alone precedes the address.
    EXPECT_EQ(Scans(), Join({{"IR 12"}, LoadR0("00003000")}));
    EXPECT_EQ(arm.ReadWords(0x3000, words, -1), 0);
}

// What was captured while the core was still at system speed is worth nothing: once the
// status shows it back, NOPs let whatever it ran of the words finish, and the words are loaded
// again from their address.
TEST_F(Arm7Test, ACoreNotYetBackIsWaitedForAndLoadedAgain) {
    Attach(arm);
    // The first status says the core is not back, yet the scans behind it are already made and use
    // up a word and a mode. Both are junk: taken seriously, mode 0x17 would mean an abort.
    CaptureRegister(0x00);
    CaptureWord(0xBAD0BAD0);
    CaptureWord(0x17);
    // Two polls follow, one still busy and one back; the next 0x09 answers the status read inside
    // the repeated load.
    CaptureRegister(0x00);
    CaptureRegister(0x09);
    CaptureRegister(0x09);
    CaptureWord(0x600DF00D);
    CaptureWord(0xD3);
    std::uint32_t word = 0;
    ASSERT_EQ(arm.ReadWords(0x4000, &word, 1), 1);
    EXPECT_EQ(word, 0x600DF00Du);
    // The second poll needs no chain selection, since chain 2 is still selected. Returning to
    // chain 1 for the NOPs does need one.
    EXPECT_EQ(Scans(), Join({kSelectChainOne,
                             LoadR0("00004000"),
                             LoadGroup(1),
                             kStatusRead,
                             {"IR 12", "DR6 00000001", "DR32 00000000"},
                             kSelectChainOne,
                             Repeat(kNop, 12),
                             {"IR 12"},
                             LoadR0("00004000"),
                             LoadGroup(1)}));
}

// The loads before the first one whose core was not back keep their words; the rest are
// loaded again from the address of that one.
TEST_F(Arm7Test, ALaterLoadNotYetBackIsLoadedAgainFromItsOwnAddress) {
    Attach(arm);
    CaptureRegister(0x09);
    for (int i = 0; i < 8; ++i)
        CaptureWord(0x100 + i);
    CaptureWord(0xD3);
    // This status belongs to the second group, which holds only the ninth word. The eight words
    // before it must survive the repeat.
    CaptureRegister(0x00);
    CaptureWord(0xBAD0BAD0);
    CaptureWord(0xD3);
    CaptureRegister(0x09);
    CaptureRegister(0x09);
    CaptureWord(0x600DF00D);
    CaptureWord(0xD3);
    std::uint32_t words[9] = {};
    ASSERT_EQ(arm.ReadWords(0x5000, words, 9), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(words[i], 0x100u + i);
    EXPECT_EQ(words[8], 0x600DF00Du);
    std::vector<std::string> scans = Scans();
    // The repeat starts at the ninth word: 0x5000 + 8 * 4 = 0x5020.
    std::vector<std::string> reload = Join({{"IR 12"}, LoadR0("00005020"), LoadGroup(1)});
    // Without this check, stepping back from the end could pass the beginning of a short listing.
    ASSERT_GE(scans.size(), reload.size());
    EXPECT_EQ(std::vector<std::string>(scans.end() - static_cast<long>(reload.size()), scans.end()),
              reload);
}

// A load that aborts fails the read, and the core is put back into Supervisor mode.
TEST_F(Arm7Test, ALoadThatTookTheAbortModeFailsTheRead) {
    Attach(arm);
    CaptureRegister(0x09);
    CaptureWord(0);
    // 0xD7 is Abort mode, 0x17, with both interrupt disable bits set. The word captured before it
    // is then no evidence of memory content.
    CaptureWord(0xD7);
    std::uint32_t word = 0;
    EXPECT_EQ(arm.ReadWords(0x00400000, &word, 1), 0);
    EXPECT_EQ(arm.LastFailure(), CARM7TDMI::Failure::DataAbort);
    std::vector<std::string> scans = Scans();
    // MSR CPSR_c, #0xD3 puts the core back into Supervisor mode with interrupts disabled, and NOPs
    // follow it.
    EXPECT_EQ(std::vector<std::string>(scans.end() - 4, scans.end()),
              (std::vector<std::string>{"E321F0D3", kNop, kNop, kNop}));
}

// On a live port the checked words and the mode are captured and compared in the bits of the
// masks only, in the scans a read makes.
TEST_F(Arm7Test, CheckWordsComparesTheMaskedBitsAndTheMode) {
    struct Case {
        const char* name;
        std::uint32_t captured, mode, status;
        int result;
        CARM7TDMI::Failure failure;
    } cases[] = {
        {"matches where masked", 0x12345678, 0xD3, 0x09, 1, CARM7TDMI::Failure::None},
        {"differs where masked", 0x12355678, 0xD3, 0x09, 0, CARM7TDMI::Failure::None},
        {"the load aborted", 0x12345678, 0xD7, 0x09, 0, CARM7TDMI::Failure::DataAbort},
        {"the core never came back", 0, 0, 0x01, 0, CARM7TDMI::Failure::NoAnswer},
    };
    // The first word is compared in its low half only, so a captured 0xBBBB5678 matches
    // 0xAAAA5678. The second is compared in bits 16 to 23: 0x12345678 has the expected 0x34 there,
    // 0x12355678 has 0x35.
    const std::uint32_t expected[] = {0xAAAA5678, 0x00340000};
    const std::uint32_t masks[] = {0x0000FFFF, 0x00FF0000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CARM7TDMI arm(notes);
        Attach(arm);
        // Status 0x01 lacks bit 3, so the core counts as still busy. It is queued once for each
        // permitted poll, so that no poll reaches the words queued behind it.
        for (int i = 0; i < (c.status == 0x09 ? 1 : CARM7TDMI::kStatusReads); ++i)
            CaptureRegister(c.status);
        CaptureWord(0xBBBB5678);
        CaptureWord(c.captured);
        CaptureWord(c.mode);
        EXPECT_EQ(arm.CheckWords(0x1000, expected, masks, 2), c.result);
        // A mismatch gives result 0 with Failure::None, which is how a caller tells differing
        // memory from a check that could not be made.
        EXPECT_EQ(arm.LastFailure(), c.failure);
        if (c.failure == CARM7TDMI::Failure::None) {
            EXPECT_EQ(Scans(), Join({kSelectChainOne,
                                     LoadR0("00001000"),
                                     {kNop + " bp", "E8B00006", "IR 4"},
                                     kStatusRead,
                                     kSelectChainOne,
                                     Repeat(kNop, 12),
                                     {"E8800006", kNop, kNop, kNop, kNop},
                                     {"E10F9000", "E58F9000", kNop, kNop, kNop}}));
        }
    }
}

TEST_F(Arm7Test, WriteMemoryStoresAtSystemSpeedOnlyForSizesOneTwoAndFour) {
    Attach(arm);
    EXPECT_EQ(arm.WriteMemory(0x100, 1, 3), 0);
    // An unsupported size is refused before the first scan, so the target's registers are
    // untouched.
    EXPECT_TRUE(driver->requests.empty());
    struct Case {
        int size;
        const char* store;
    };
    // The stores are STRB, STRH and STR of R1 to the address in R0.
    for (const Case& c : {Case{1, "E5C01000"}, Case{2, "E1C010B0"}, Case{4, "E5801000"}}) {
        SCOPED_TRACE(c.size);
        CARM7TDMI fresh(notes);
        // Attached directly, as the JTAG port is already open and started; the fixture's helper
        // would open it again.
        fresh.Attach(jtag);
        driver->requests.clear();
        CaptureRegister(0x09);
        EXPECT_EQ(fresh.WriteMemory(0xFFFFFB02, 0x00A1, c.size), 1);
        // LDMIA R0, {R0, R1} takes address and value in consecutive scans. The breakpoint bit on
        // the NOP makes the instruction after it, the store, run at system speed once RESTART, IR
        // 4, is scanned.
        EXPECT_EQ(Scans(), Join({kSelectChainOne,
                                 {"E8900003", kNop, kNop, "FFFFFB02", "000000A1", kNop, kNop,
                                  kNop + " bp", c.store, "IR 4"},
                                 kStatusRead}));
    }
}

// One load of all addresses and values, then each store marked, run and waited for in turn.
TEST_F(Arm7Test, HalfwordWritesShareOneRegisterLoad) {
    Attach(arm);
    CaptureRegister(0x09);
    CaptureRegister(0x09);
    const std::pair<std::uint32_t, std::uint16_t> writes[] = {{0x0000, 0xA0A0}, {0x1234, 0x5678}};
    EXPECT_EQ(arm.WriteHalfwords(writes), 1);
    // LDMIA R0, {R0-R3} puts the pairs in R0/R1 and R2/R3, so the second store is STRH R3, [R2].
    // Chain 1 is selected again between the stores because waiting for the first one used chain 2.
    EXPECT_EQ(Scans(), Join({kSelectChainOne,
                             {"E890000F", kNop, kNop, "00000000", "0000A0A0", "00001234",
                              "00005678", kNop, kNop + " bp", "E1C010B0", "IR 4"},
                             kStatusRead,
                             kSelectChainOne,
                             {kNop + " bp", "E1C230B0", "IR 4"},
                             kStatusRead}));
    // Five pairs are more than one call accepts; it returns 0.
    EXPECT_EQ(arm.WriteHalfwords(std::vector<std::pair<std::uint32_t, std::uint16_t>>(5)), 0);
}

// A core that never comes back is asked a bounded number of times.
TEST_F(Arm7Test, AStoreWhoseCoreNeverComesBackFails) {
    Attach(arm);
    EXPECT_EQ(arm.WriteMemory(0x100, 1, 2), 0);
    EXPECT_EQ(arm.LastFailure(), CARM7TDMI::Failure::NoAnswer);
    std::vector<std::string> scans = Scans();
    // Each status read scans the register address exactly once, so counting that line counts the
    // polls.
    EXPECT_EQ(std::count(scans.begin(), scans.end(), "DR6 00000001"), CARM7TDMI::kStatusReads);
}

TEST_F(Arm7Test, IceRegistersAreWrittenInOneScanAndReadInTwo) {
    Attach(arm);
    arm.WriteIceRegister(12, 0x1F0);
    CaptureRegister(0x19);
    EXPECT_EQ(arm.ReadIceRegister(1), 0x19u);
    // A 38-bit scan holds 32 data bits, five address bits and a write bit on top: 0x20 for writing
    // plus register 12 gives 0x2C above the value. A read sends the six address and direction bits
    // first, then shifts the value out in a second scan.
    EXPECT_EQ(Scans(), (std::vector<std::string>{"IR 2", "DR4 00000002", "IR 12", "DR38 2C000001F0",
                                                 "IR 12", "DR6 00000001", "DR32 00000000"}));
}

TEST_F(Arm7Test, ASecondSelectionOfTheSameChainScansNothing) {
    Attach(arm);
    arm.SelectScanChain(2);
    arm.SelectScanChain(2);
    // INTEST is absent, as selecting a chain ends with its number; the access that follows scans
    // IR 12 itself.
    EXPECT_EQ(Scans(), (std::vector<std::string>{"IR 2", "DR4 00000002"}));
}

TEST_F(Arm7Test, EnterDebugStateWaitsForTheHaltAndSwitchesFromThumbOnlyInThumbState) {
    struct Case {
        const char* name;
        std::uint32_t firstStatus;
        std::uint32_t secondStatus;
        // Four words make the switch to Supervisor mode. From Thumb state, eight more come first,
        // which gives 12; a core that never halts gets none.
        std::size_t chainOneWords; // the Thumb switch, the switch to Supervisor mode
        const char* notesText;
        int result = 1;
    };
    for (const Case& c :
         {Case{"running, ARM state", 0x0, 0x9, 4, ""}, Case{"halted already", 0x9, 0x9, 4, ""},
          Case{"Thumb state", 0x0, 0x19, 12, "THUM -> ARM\n"},
          Case{"never halting", 0x0, 0x0, 0, "", 0}}) {
        SCOPED_TRACE(c.name);
        std::rewind(notes);
        // The notes file is shared by the passes, so it is emptied to keep an earlier message out
        // of this pass's comparison.
        ASSERT_EQ(ftruncate(fileno(notes), 0), 0);
        CARM7TDMI arm(notes);
        Attach(arm);
        // A pass may leave captures unused, and these would be read as this pass's first status.
        driver->tdoBits.clear();
        CaptureRegister(c.firstStatus);
        CaptureRegister(c.secondStatus);
        EXPECT_EQ(arm.EnterDebugState(), c.result);
        std::vector<std::string> scans = Scans();
        // Only an unmarked chain-1 word is exactly eight characters long: IR lines are shorter,
        // while DR lines and words with the \" bp\" suffix are longer.
        std::size_t chainOneWords = static_cast<std::size_t>(std::count_if(
            scans.begin(), scans.end(), [](const std::string& s) { return s.size() == 8; }));
        EXPECT_EQ(chainOneWords, c.chainOneWords);
        // The EmbeddedICE write to register 12 is expected in every case, including the core that
        // is halted already.
        EXPECT_NE(std::find(scans.begin(), scans.end(), "DR38 2C000001F0"), scans.end());
        std::fflush(notes);
        std::rewind(notes);
        char text[32] = {};
        std::size_t length = std::fread(text, 1, sizeof(text) - 1, notes);
        EXPECT_EQ(std::string(text, length), c.notesText);
    }
}

TEST_F(Arm7Test, RestartAtZeroBranchesToZeroAfterTheMarkedNop) {
    Attach(arm);
    arm.RestartAtZero();
    std::vector<std::string> scans = Scans();
    // Only the end of the listing is fixed here: MOV PC, #0 behind the marked NOP runs at system
    // speed when RESTART is scanned, and no further scan may follow it.
    std::vector<std::string> tail(scans.end() - 6, scans.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"IR 2", "DR4 00000001", "IR 12", kNop + " bp",
                                              "E3A0F000", "IR 4"}));
}

TEST_F(Arm7Test, WithoutAPortNothingIsTouchedAndReadsGiveZero) {
    CARM7TDMI detached(notes);
    std::uint32_t words[2] = {5, 5};
    EXPECT_EQ(detached.ReadIdCode(), 0u);
    EXPECT_EQ(detached.ReadDebugStatus(), 0u);
    // With no port attached, block reads and writes still return 1, so that result alone does not
    // show that a target was reached.
    EXPECT_EQ(detached.ReadWords(0, words, 2), 1);
    EXPECT_EQ(detached.WriteMemory(0, 0, 2), 1);
    EXPECT_EQ(detached.SelectedScanChain(), 1);
    EXPECT_TRUE(driver->requests.empty());
    EXPECT_EQ(detached.name, "ARM JTAG Controller");
}

} // namespace
