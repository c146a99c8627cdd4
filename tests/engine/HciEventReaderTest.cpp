// The event reader over a scripted line: which event answers a command, what is passed over,
// what the credit is, and that every byte lands in the record once.
#include "engine/HciEventReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = HciEventReader::Clock;

// A line that has delivered everything at once; it then stays silent, or fails when asked to.
class ScriptedLine {
  public:
    explicit ScriptedLine(Bytes bytes, bool failsAtEnd = false)
        : bytes_(std::move(bytes)), failsAtEnd_(failsAtEnd),
          reader_(
              [this](std::uint8_t* buffer, std::size_t count, Clock::time_point,
                     std::size_t& received) {
                  received = std::min(count, bytes_.size() - at_);
                  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), received, buffer);
                  at_ += received;
                  return received != 0 || !failsAtEnd_;
              },
              [this](const std::uint8_t* bytes, std::size_t count) {
                  records_.emplace_back(bytes, bytes + count);
              }) {}

    HciEventReader& Reader() { return reader_; }
    const std::vector<Bytes>& Records() const { return records_; }

  private:
    Bytes bytes_;
    bool failsAtEnd_;
    std::size_t at_ = 0;
    std::vector<Bytes> records_;
    HciEventReader reader_;
};

constexpr std::uint16_t kProgram = 0xFFE1;
const Bytes kProgramAnswer{0x04, 0x0E, 0x04, 0x01, 0xE1, 0xFF, 0x00};

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct AnswerCase {
    const char* name;
    Bytes line;
    HciEventReader::Outcome outcome;
    Bytes answer;               // the event taken, when there is one
    std::vector<Bytes> records; // how the line is recorded
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class AwaitingAnAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(AwaitingAnAnswer, TakesOnlyTheCommandsOwn) {
    const AnswerCase& c = GetParam();
    ScriptedLine line(c.line);
    HciEventBytes event{};
    EXPECT_EQ(line.Reader().AwaitAnswer(kProgram, Clock::now() + std::chrono::seconds(5), event),
              c.outcome);
    if (c.outcome == HciEventReader::Outcome::Answer) {
        EXPECT_EQ(Bytes(event.begin(), event.begin() + 3 + event[2]), c.answer);
    }
    EXPECT_EQ(line.Records(), c.records);
}

const Bytes kVendor{0x04, 0xFF, 0x03, 0x04, 0x0E, 0x04};
const Bytes kNoOp{0x04, 0x0E, 0x03, 0x01, 0x00, 0x00};
const Bytes kHardwareError{0x04, 0x10, 0x01, 0x00};
const Bytes kResetAnswer{0x04, 0x0E, 0x04, 0x01, 0x03, 0x0C, 0x00};
const Bytes kProgramFailedStatus{0x04, 0x0F, 0x04, 0x12, 0x01, 0xE1, 0xFF};
const Bytes kProgramPendingStatus{0x04, 0x0F, 0x04, 0x00, 0x01, 0xE1, 0xFF};

INSTANTIATE_TEST_SUITE_P(
    Line, AwaitingAnAnswer,
    testing::Values(
        AnswerCase{"PlainAnswer",
                   kProgramAnswer,
                   HciEventReader::Outcome::Answer,
                   kProgramAnswer,
                   {kProgramAnswer}},
        AnswerCase{"PassesOverVendorNoOpErrorAndLateEvents",
                   Join({kVendor, kNoOp, kHardwareError, kResetAnswer, kProgramAnswer}),
                   HciEventReader::Outcome::Answer,
                   kProgramAnswer,
                   {kVendor, kNoOp, kHardwareError, kResetAnswer, kProgramAnswer}},
        // Out of step, an indicator in the noise is no event: only the answer itself is taken.
        AnswerCase{"StrayBytesWithAFalseIndicator",
                   Join({{0xF0, 0x04, 0x0E, 0x04, 0x01, 0x01}, kProgramAnswer}),
                   HciEventReader::Outcome::Answer,
                   kProgramAnswer,
                   {{0xF0, 0x04, 0x0E, 0x04, 0x01, 0x01}, kProgramAnswer}},
        AnswerCase{"CommandStatusOfAFailure",
                   kProgramFailedStatus,
                   HciEventReader::Outcome::Answer,
                   kProgramFailedStatus,
                   {kProgramFailedStatus}},
        AnswerCase{"CommandStatusUnderWayThenTheAnswer",
                   Join({kProgramPendingStatus, kProgramAnswer}),
                   HciEventReader::Outcome::Answer,
                   kProgramAnswer,
                   {kProgramPendingStatus, kProgramAnswer}},
        AnswerCase{"OnlyOtherEvents",
                   Join({kVendor, kResetAnswer}),
                   HciEventReader::Outcome::NoAnswer,
                   {},
                   {kVendor, kResetAnswer}},
        AnswerCase{"AnswerCutShort",
                   {0x04, 0x0E, 0x04, 0x01},
                   HciEventReader::Outcome::CutShort,
                   {},
                   {{0x04, 0x0E, 0x04, 0x01}}}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return info.param.name; });

TEST(HciEventReader, AFailingLineEndsTheWait) {
    ScriptedLine line({0x04, 0x0E}, true);
    HciEventBytes event{};
    EXPECT_EQ(line.Reader().AwaitAnswer(kProgram, Clock::now() + std::chrono::seconds(5), event),
              HciEventReader::Outcome::LineFailed);
    EXPECT_EQ(line.Records(), std::vector<Bytes>{Bytes({0x04, 0x0E})});
}

// An answer that gives no credit holds the next command until an event gives one.
TEST(HciEventReader, ACommandWaitsForACredit) {
    for (bool noOpFollows : {false, true}) {
        Bytes answer{0x04, 0x0E, 0x04, 0x00, 0xE1, 0xFF, 0x00};
        ScriptedLine line(noOpFollows ? Join({answer, kNoOp}) : answer);
        HciEventBytes event{};
        line.Reader().CommandSent();
        ASSERT_EQ(line.Reader().AwaitAnswer(kProgram, Clock::now(), event),
                  HciEventReader::Outcome::Answer);
        EXPECT_EQ(line.Reader().AwaitCredit(Clock::now()), noOpFollows);
    }
}

} // namespace
