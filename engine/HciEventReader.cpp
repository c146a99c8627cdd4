/*
 * Cuts the line's byte stream into whole events. Fill appends what the source delivers to
 * pending_, and NextEvent consumes it from the front, moving bytes that begin no event to stray_
 * and copying a whole event out to its caller. The public waits are loops over NextEvent that
 * differ in their deadlines and in what ends them. inStep_ decides whether a leading indicator
 * byte is believed at once or must first pass Recognised, and credits_ is refreshed as events
 * pass, whichever wait reads them.
 */
#include "engine/HciEventReader.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kEventIndicator = 0x04;
constexpr std::uint8_t kHeaderSize = 3;
// Every event's parameters get up to a second to arrive, as the line's reads do.
constexpr auto kParameterTime = std::chrono::seconds(1);

std::uint16_t Le16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// A Command Complete of the opcode, or a Command Status of it that says it failed (one that
// says it is under way leaves its Command Complete to come).
bool Answers(const HciEventBytes& event, std::uint16_t opcode) {
    const std::uint8_t* parameters = event.data() + kHeaderSize;
    if (event[1] == kHciCommandComplete && event[2] >= 3)
        return CompletedOpcode(parameters) == opcode;
    if (event[1] == kHciCommandStatus && event[2] == 4)
        return Le16(parameters + 2) == opcode && parameters[0] != 0;
    return false;
}

} // namespace

HciEventReader::HciEventReader(Source source, Recorder recorder)
    : source_(std::move(source)), recorder_(std::move(recorder)) {}

HciEventReader::Outcome HciEventReader::AwaitAnswer(std::uint16_t opcode,
                                                    Clock::time_point deadline,
                                                    HciEventBytes& event) {
    for (;;) {
        switch (NextEvent(deadline, deadline, opcode, event)) {
        case Got::Nothing:
            return Outcome::NoAnswer;
        case Got::CutShort:
            return Outcome::CutShort;
        case Got::LineFailed:
            return Outcome::LineFailed;
        case Got::Event:
            break;
        }
        if (Answers(event, opcode))
            return Outcome::Answer;
        // Bytes already in pending_ yield events without a look at the clock, so this check is
        // what ends the wait when other events keep coming.
        if (Clock::now() >= deadline)
            return Outcome::NoAnswer;
    }
}

void HciEventReader::DropStale() {
    // With now as the first deadline, a new event is not waited for, while one whose indicator was
    // taken in step gets up to a second for its header and then its parameters.
    Clock::time_point now = Clock::now();
    HciEventBytes event{};
    while (NextEvent(now, now + kParameterTime, std::nullopt, event) == Got::Event) {
    }
}

void HciEventReader::Purge(Clock::time_point deadline) {
    HciEventBytes event{};
    while (NextEvent(deadline, deadline, std::nullopt, event) == Got::Event) {
    }
    // An event start too short to be recognised out of step is still held here; it goes to the
    // recorder before it is dropped.
    if (!pending_.empty())
        recorder_(pending_.data(), pending_.size());
    pending_.clear();
    inStep_ = true;
}

bool HciEventReader::AwaitCredit(Clock::time_point deadline) {
    HciEventBytes event{};
    // The events read here are discarded, but NextEvent has already passed each to KeepCredit,
    // which is how the count can rise from 0.
    while (credits_ == 0) {
        if (NextEvent(deadline, deadline, std::nullopt, event) != Got::Event)
            return false;
    }
    return true;
}

void HciEventReader::CommandSent() {
    // A reset goes out without waiting for a credit, so the count may already be 0, and the
    // unsigned value would wrap to a huge credit.
    if (credits_ > 0)
        --credits_;
}

HciEventReader::Got HciEventReader::NextEvent(Clock::time_point firstByte, Clock::time_point header,
                                              std::optional<std::uint16_t> expected,
                                              HciEventBytes& event) {
    for (;;) {
        if (!Fill(1, firstByte)) {
            RecordStray();
            return lineFailed_ ? Got::LineFailed : Got::Nothing;
        }
        if (pending_[0] != kEventIndicator) {
            inStep_ = false;
            TakeStray(1);
            continue;
        }
        if (!inStep_) {
            Candidate candidate = Recognised(expected, firstByte);
            if (candidate == Candidate::NotOne) {
                TakeStray(1);
                continue;
            }
            if (candidate == Candidate::Incomplete) {
                // Its start stays for the next wait.
                RecordStray();
                return lineFailed_ ? Got::LineFailed : Got::Nothing;
            }
        }
        if (!Fill(kHeaderSize, header))
            return CutShort();
        // A length byte of 4 makes 7 bytes in all; the largest, 255, makes 258, just what
        // HciEventBytes holds.
        std::size_t size = kHeaderSize + pending_[2];
        if (!Fill(size, Clock::now() + kParameterTime))
            return CutShort();
        // Stray bytes came before this event, so they are recorded first to keep the order of
        // arrival.
        RecordStray();
        std::copy_n(pending_.begin(), size, event.begin());
        recorder_(pending_.data(), size);
        // Fill may have read into the next event, so only this event's bytes are removed.
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(size));
        inStep_ = true;
        KeepCredit(event);
        return Got::Event;
    }
}

// Out of step an event is taken only where its bytes leave no doubt: the Command Complete or
// Command Status of the command awaited, a no-op, or a Hardware Error event. Anything else
// that starts with the indicator may be a piece of line noise.
HciEventReader::Candidate HciEventReader::Recognised(std::optional<std::uint16_t> expected,
                                                     Clock::time_point deadline) {
    auto needs = [this, deadline](std::size_t count) { return Fill(count, deadline); };
    if (!needs(2))
        return Candidate::Incomplete;
    std::uint8_t code = pending_[1];
    bool recognised = false;
    if (code == kHciHardwareError) {
        if (!needs(3))
            return Candidate::Incomplete;
        recognised = pending_[2] == 1;
    } else if (code == kHciCommandComplete) {
        if (!needs(6))
            return Candidate::Incomplete;
        std::uint16_t opcode = Le16(&pending_[4]);
        // An empty expected equals no opcode, leaving only the no-op. The bytes 04 0E 04 01 03 0C
        // 00 pass when 0x0C03 is awaited; 04 0E 03 01 00 00 passes at any time.
        recognised = pending_[2] >= 3 && ((opcode == 0 && pending_[2] == 3) || opcode == expected);
    } else if (code == kHciCommandStatus) {
        if (!needs(7))
            return Candidate::Incomplete;
        std::uint16_t opcode = Le16(&pending_[5]);
        recognised = pending_[2] == 4 && (opcode == 0 || opcode == expected);
    }
    return recognised ? Candidate::Yes : Candidate::NotOne;
}

// Makes pending_ hold at least count bytes. On false, what did arrive stays there, and lineFailed_
// tells a failed line from a passed deadline. Once set, the flag stops further reads, but bytes
// already held can still satisfy a call.
bool HciEventReader::Fill(std::size_t count, Clock::time_point deadline) {
    while (pending_.size() < count) {
        if (lineFailed_)
            return false;
        std::array<std::uint8_t, 256> buffer{};
        std::size_t received = 0;
        if (!source_(buffer.data(), buffer.size(), deadline, received)) {
            lineFailed_ = true;
            return false;
        }
        if (received == 0)
            return false;
        pending_.insert(pending_.end(), buffer.begin(), buffer.begin() + received);
    }
    return true;
}

void HciEventReader::TakeStray(std::size_t count) {
    stray_.insert(stray_.end(), pending_.begin(), pending_.begin() + count);
    pending_.erase(pending_.begin(), pending_.begin() + count);
}

void HciEventReader::RecordStray() {
    if (!stray_.empty())
        recorder_(stray_.data(), stray_.size());
    stray_.clear();
}

// What came of an event that did not arrive whole is recorded as it is.
HciEventReader::Got HciEventReader::CutShort() {
    RecordStray();
    if (!pending_.empty())
        recorder_(pending_.data(), pending_.size());
    pending_.clear();
    // With the partial event gone, the next byte is expected to begin a new one.
    inStep_ = true;
    return lineFailed_ ? Got::LineFailed : Got::CutShort;
}

// Num_HCI_Command_Packets: parameter byte 0 of a Command Complete, 1 of a Command Status.
void HciEventReader::KeepCredit(const HciEventBytes& event) {
    // The controller's figure replaces the count instead of adding to it, so a 0 makes the next
    // AwaitCredit wait.
    if (event[1] == kHciCommandComplete && event[2] >= 1)
        credits_ = event[3];
    else if (event[1] == kHciCommandStatus && event[2] >= 2)
        credits_ = event[4];
}
