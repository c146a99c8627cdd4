// The parallel-port access through a recording driver: batching, the order of requests, and
// how a failing driver is remembered.
#include "hardware/CTalvixPort.h"
#include "tests/hardware/RecordingPortDriver.h"

#include <gtest/gtest.h>

namespace {

using Kind = RecordingPortDriver::Kind;
constexpr std::uint32_t kBase = 0x378;

// The driver pointer and the port reference are taken from recorded, so recorded has to stay the
// first member.
class TalvixPortTest : public testing::Test {
  protected:
    RecordedAccess recorded;
    RecordingPortDriver* driver = recorded.driver;
    CTalvixPort& port = recorded.access;
};

TEST(CVarDataTest, GrowsInWholeStepsAndFreesOnClear) {
    CVarData data;
    data.SetGrowthStep(4);
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    // Three bytes need 3 / 4 + 1 = 1 step, so the capacity becomes 4.
    ASSERT_TRUE(data.Append(bytes, 3));
    EXPECT_EQ(data.Capacity(), 4u);
    ASSERT_TRUE(data.Append(bytes, 5));
    EXPECT_EQ(data.Length(), 8u);
    // Eight bytes would fit two steps exactly, but the rule adds one step even to an exact
    // multiple: 8 / 4 + 1 = 3 steps, or 12 bytes.
    EXPECT_EQ(data.Capacity(), 12u); // (3 + 5) / 4 + 1 steps
    EXPECT_EQ(data.Data()[3], 1);
    EXPECT_EQ(data.Data()[7], 5);
    data.Clear();
    EXPECT_TRUE(data.Empty());
    EXPECT_EQ(data.Capacity(), 0u);
}

TEST_F(TalvixPortTest, RefusedMappingHoldsNothingAndLaterAccessesNeverReachTheDriver) {
    driver->refuseMapping = true;
    EXPECT_FALSE(port.Open(kBase));
    EXPECT_FALSE(port.IsOpen());
    // Counted after the failed Open, so that only requests made by the two accesses below could
    // change the number.
    std::size_t requests = driver->requests.size();
    EXPECT_EQ(port.ReadRegister(kBase + 1), 0);
    EXPECT_FALSE(port.WriteRegister(kBase, 0x55));
    EXPECT_EQ(driver->requests.size(), requests);
}

TEST_F(TalvixPortTest, WithoutDriverOpenFails) {
    CTalvixPort noDriver;
    EXPECT_FALSE(noDriver.Open(kBase));
}

TEST_F(TalvixPortTest, UnbatchedAccessesAreSingleRequestsAndBelowTheBaseReadsZero) {
    ASSERT_TRUE(port.Open(kBase));
    EXPECT_EQ(driver->mappedBase, kBase);
    EXPECT_TRUE(port.WriteRegister(kBase + 2, 0x1F5)); // low byte only
    driver->tdoBits = {true};
    // 0x10 is the TDO bit alone; the loop-back bit 0x40 stays low because nothing has been written
    // to the data register.
    EXPECT_EQ(port.ReadRegister(kBase + 1), 0x10);
    std::size_t requests = driver->requests.size();
    // An address below the base would give an offset that wraps round to a huge unsigned number,
    // so it is answered with zero and no request is made.
    EXPECT_EQ(port.ReadRegister(kBase - 1), 0);
    EXPECT_EQ(driver->requests.size(), requests);
    // Request 0 comes from Open, so the first access is at 1. The index is the offset from the
    // base: kBase + 2 gives 2.
    ASSERT_EQ(driver->requests[1].kind, Kind::Write);
    EXPECT_EQ(driver->requests[1].index, 2u);
    EXPECT_EQ(driver->requests[1].bytes, std::vector<std::uint8_t>{0xF5});
}

// The read pushes out 0x01 and 0x03 first, the write to kBase + 2 pushes out 0x05, and Close
// pushes out 0x08 before it unmaps. Each block thus holds writes to one register, and the order on
// the port stays the order of the calls.
TEST_F(TalvixPortTest, BatchedWritesGoOutAsOneBlockBeforeAReadOrARegisterChange) {
    ASSERT_TRUE(port.Open(kBase));
    port.EnableBatching();
    port.WriteRegister(kBase, 0x01);
    port.WriteRegister(kBase, 0x03);
    port.ReadRegister(kBase + 1);
    port.WriteRegister(kBase, 0x05);
    port.WriteRegister(kBase + 2, 0x08);
    port.Close();
    const auto& r = driver->requests;
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[1].kind, Kind::Block);
    EXPECT_EQ(r[1].index, 0u);
    EXPECT_EQ(r[1].bytes, (std::vector<std::uint8_t>{0x01, 0x03}));
    EXPECT_EQ(r[2].kind, Kind::Read);
    EXPECT_EQ(r[2].index, 1u);
    EXPECT_EQ(r[3].bytes, std::vector<std::uint8_t>{0x05});
    EXPECT_EQ(r[4].kind, Kind::Block);
    EXPECT_EQ(r[4].index, 2u);
    EXPECT_EQ(r[5].kind, Kind::Unmap);
}

TEST_F(TalvixPortTest, ABatchFlushesOnceItHoldsMoreThanTheLimit) {
    ASSERT_TRUE(port.Open(kBase));
    port.EnableBatching();
    // The loop makes kBatchLimit + 1 writes. Up to the limit they are only held; the last one goes
    // over it and sends the whole batch, itself included.
    for (std::size_t i = 0; i <= CTalvixPort::kBatchLimit; ++i)
        port.WriteRegister(kBase, 0);
    ASSERT_EQ(driver->Count(Kind::Block), 1u);
    EXPECT_EQ(driver->requests.back().bytes.size(), CTalvixPort::kBatchLimit + 1);
}

TEST_F(TalvixPortTest, AFailedBlockIsKeptForTheNextFlushAndTheFailureIsRememberedUntilOpen) {
    ASSERT_TRUE(port.Open(kBase));
    port.EnableBatching();
    port.WriteRegister(kBase, 0x11);
    driver->failRequests = true;
    EXPECT_FALSE(port.Flush());
    EXPECT_TRUE(port.Failed());
    driver->failRequests = false;
    port.WriteRegister(kBase, 0x22);
    EXPECT_TRUE(port.Flush());
    // The failed byte is still at the front and the new one follows it, so nothing is lost or
    // reordered.
    EXPECT_EQ(driver->requests.back().bytes, (std::vector<std::uint8_t>{0x11, 0x22}));
    // A later success does not clear the mark; only the Open below does, so a caller may check
    // once after a long series.
    EXPECT_TRUE(port.Failed());
    ASSERT_TRUE(port.Open(kBase));
    EXPECT_FALSE(port.Failed());
}

// A dead driver must not make every later write resend an ever longer batch.
TEST_F(TalvixPortTest, AFailedFullBatchTakesNoMoreWrites) {
    ASSERT_TRUE(port.Open(kBase));
    port.EnableBatching();
    driver->failRequests = true;
    for (std::size_t i = 0; i <= CTalvixPort::kBatchLimit; ++i)
        port.WriteRegister(kBase, 0);
    // The same register and a batch already over the limit: the write is refused without another
    // try at the driver. The write to another register does try a flush first, which makes the
    // second block counted below.
    EXPECT_FALSE(port.WriteRegister(kBase, 0));
    EXPECT_FALSE(port.WriteRegister(kBase + 2, 0));
    EXPECT_EQ(driver->Count(Kind::Block), 2u); // the overflow and the change of register
    driver->failRequests = false;
    EXPECT_TRUE(port.Flush());
    // The size is still the limit plus one, which shows that neither refused write was added to
    // the batch.
    EXPECT_EQ(driver->requests.back().bytes.size(), CTalvixPort::kBatchLimit + 1);
}

TEST_F(TalvixPortTest, AFailedReadReadsZeroAndIsRemembered) {
    ASSERT_TRUE(port.Open(kBase));
    driver->failRequests = true;
    // A working read would give 0x10 here, so the zero must come from the failure.
    driver->tdoBits = {true};
    EXPECT_EQ(port.ReadRegister(kBase + 1), 0);
    EXPECT_TRUE(port.Failed());
}

// A driver that answers reads inside its blocks gets the writes and the reads in one request,
// each read at its place among the bytes; any other driver reads at once, in order.
TEST_F(TalvixPortTest, LaterReadsTravelInsideTheBlockWhenTheDriverAllows) {
    for (bool inBlock : {false, true}) {
        SCOPED_TRACE(inBlock ? "reads in the block" : "reads at once");
        driver->requests.clear();
        driver->readsInBlock = inBlock;
        driver->tdoBits = {true, false};
        ASSERT_TRUE(port.Open(kBase));
        port.EnableBatching();
        // The addresses are handed over now but may be filled only at the flush, so both variables
        // must live until then. 0xEE is none of the expected results and would show a read that
        // was never answered.
        std::uint8_t first = 0xEE, second = 0xEE;
        port.WriteRegister(kBase, 0x40);
        port.ReadRegisterLater(kBase + 1, &first);
        port.WriteRegister(kBase, 0x00);
        port.ReadRegisterLater(kBase + 1, &second);
        port.Flush();
        EXPECT_EQ(first, 0x50);  // loop-back high and TDO 1
        EXPECT_EQ(second, 0x00); // loop-back low and TDO 0
        EXPECT_EQ(driver->Count(Kind::BlockReading), inBlock ? 1u : 0u);
        EXPECT_EQ(driver->Count(Kind::Read), inBlock ? 0u : 2u);
    }
}

TEST_F(TalvixPortTest, ReadsOfAFailedBlockGiveZero) {
    driver->readsInBlock = true;
    driver->tdoBits = {true};
    ASSERT_TRUE(port.Open(kBase));
    port.EnableBatching();
    std::uint8_t value = 0xEE;
    port.WriteRegister(kBase, 0x40);
    port.ReadRegisterLater(kBase + 1, &value);
    driver->failRequests = true;
    EXPECT_FALSE(port.Flush());
    // The failed flush overwrites the 0xEE with zero, so a caller finds the same value as after a
    // failed direct read and must ask Failed() to tell it from real data.
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(port.Failed());
}

} // namespace
