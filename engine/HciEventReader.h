#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// One HCI event as the line brings it: the indicator, the event code, the parameter length
// and up to 255 parameter bytes.
using HciEventBytes = std::array<std::uint8_t, 3 + 255>;

inline constexpr std::uint8_t kHciCommandComplete = 0x0E;
inline constexpr std::uint8_t kHciCommandStatus = 0x0F;
inline constexpr std::uint8_t kHciHardwareError = 0x10;

// The opcode a Command Complete answers, from its parameter bytes 1 and 2.
inline std::uint16_t CompletedOpcode(const std::uint8_t* parameters) {
    return static_cast<std::uint16_t>(parameters[1] | parameters[2] << 8);
}

// The events of the controller, read from the line as real controllers send them: a stray byte
// (a glitch at power-up) puts the reader out of step, and it then looks byte by byte for an
// event it can recognise; vendor events, events nobody asked for, no-op and late answers are
// passed over whole; the Num_HCI_Command_Packets of every answer is kept as the credit for the
// next command. Every byte received is handed to the recorder once: each event as a packet,
// bytes outside events as runs.
class HciEventReader {
  public:
    using Clock = std::chrono::steady_clock;
    // What has arrived by the deadline, up to count bytes and at least one unless the deadline
    // passed first; false when the line has failed.
    using Source = std::function<bool(std::uint8_t* buffer, std::size_t count,
                                      Clock::time_point deadline, std::size_t& received)>;
    using Recorder = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

    enum class Outcome { Answer, NoAnswer, CutShort, LineFailed };

    HciEventReader(Source source, Recorder recorder);

    // The Command Complete of opcode (or a Command Status of it that reports a failure), when
    // it begins by the deadline. The event's parameters then get up to a second of their own,
    // as every event's do. CutShort: an event began but did not arrive whole.
    Outcome AwaitAnswer(std::uint16_t opcode, Clock::time_point deadline, HciEventBytes& event);
    // Drops what has arrived already (an event under way is read to its end): with one command
    // in flight, nothing that came before a command is its answer.
    void DropStale();
    // Drops everything that arrives until the line stays quiet or the deadline passes, and
    // expects the next byte to begin an event.
    void Purge(Clock::time_point deadline);
    // True once the controller has a credit for a command; waits for one until the deadline.
    bool AwaitCredit(Clock::time_point deadline);
    // A command went out: it takes a credit.
    void CommandSent();
    // A controller that has just started (a reset, a loader taking over) takes one command.
    void ControllerStarted() { credits_ = 1; }

  private:
    enum class Got { Event, Nothing, CutShort, LineFailed };
    enum class Candidate { Yes, NotOne, Incomplete };

    // One whole event into event, passing over stray bytes; out of step only one that can be
    // recognised (the answer to expected, a no-op, a Hardware Error) is taken as an event.
    Got NextEvent(Clock::time_point firstByte, Clock::time_point header,
                  std::optional<std::uint16_t> expected, HciEventBytes& event);
    Candidate Recognised(std::optional<std::uint16_t> expected, Clock::time_point deadline);
    bool Fill(std::size_t count, Clock::time_point deadline);
    void TakeStray(std::size_t count);
    void RecordStray();
    Got CutShort();
    void KeepCredit(const HciEventBytes& event);

    Source source_;
    Recorder recorder_;
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> stray_;
    bool inStep_ = true;
    bool lineFailed_ = false;
    unsigned credits_ = 1;
};
