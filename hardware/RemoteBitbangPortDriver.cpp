#include "hardware/RemoteBitbangPortDriver.h"

#include "hardware/PeerFailureText.h"
#include "hardware/PeerWait.h"
#include "hardware/StreamConnect.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

constexpr std::uint32_t kCookie = 1;
constexpr std::uint32_t kData = 0;
constexpr std::uint32_t kStatus = 1;
constexpr std::uint32_t kControl = 2;
constexpr std::uint8_t kTdi = 0x01;
constexpr std::uint8_t kTck = 0x02;
constexpr std::uint8_t kTms = 0x04;
constexpr std::uint8_t kDetectOut = 0x40;
constexpr std::uint8_t kDetectIn = 0x40;
constexpr std::uint8_t kTdo = 0x10;

} // namespace

RemoteBitbangPortDriver::RemoteBitbangPortDriver(std::string address,
                                                 std::chrono::milliseconds replyTimeout)
    : address_(std::move(address)), replyTimeout_(replyTimeout) {}

RemoteBitbangPortDriver::~RemoteBitbangPortDriver() {
    Disconnect();
}

std::uint32_t RemoteBitbangPortDriver::MapPorts(std::uint32_t, std::uint32_t, std::uint32_t) {
    Disconnect();
    failureDetail_.clear();
    int error = 0;
    fd_ = ConnectStream(address_, kConnectTimeout, &error);
    lastPins_ = 0;
    if (fd_ < 0 && error != EINTR)
        failureDetail_ = "cannot connect to the remote_bitbang server at " + address_ + ": " +
                         ConnectFailureText(error, kConnectTimeout);
    return fd_ >= 0 ? kCookie : 0;
}

void RemoteBitbangPortDriver::UnmapPorts(std::uint32_t) {
    if (fd_ >= 0) {
        std::string replies;
        // 'Q' tells the far end to quit. It contains no 'R', so no reply is awaited, and the
        // result does not matter because the connection ends either way.
        Exchange("Q", replies);
    }
    Disconnect();
}

void RemoteBitbangPortDriver::Disconnect() {
    if (fd_ >= 0)
        close(fd_);
    // The -1 makes a second call harmless, as when a failed Exchange is followed by UnmapPorts and
    // then the destructor.
    fd_ = -1;
}

// A pin byte goes out only when the levels change: the far end acts on levels, not on bytes.
void RemoteBitbangPortDriver::AddRegisterWrite(std::uint32_t index, std::uint8_t value,
                                               std::string& wire) {
    // The control register has no pin on the wire; its value is kept just to be read back.
    if (index == kControl) {
        control_ = value;
        return;
    }
    data_ = value;
    // The bit order differs from the register's: value 0x03 (TDI and TCK high) gives '0' + 4 + 1 =
    // '5'.
    char pins = static_cast<char>('0' + ((value & kTck) ? 4 : 0) + ((value & kTms) ? 2 : 0) +
                                  ((value & kTdi) ? 1 : 0));
    if (pins != lastPins_)
        wire += pins;
    lastPins_ = pins;
}

std::uint8_t RemoteBitbangPortDriver::StatusWithoutTdo() const {
    return (data_ & kDetectOut) ? kDetectIn : 0;
}

bool RemoteBitbangPortDriver::Exchange(const std::string& wire, std::string& replies) {
    if (fd_ < 0)
        return false;
    if (Transfer(wire, replies))
        return true;
    Disconnect();
    return false;
}

// What the server did, for the user; false, for returning. A stop that was asked for needs no
// words.
bool RemoteBitbangPortDriver::Fail(const std::string& what) {
    if (!what.empty())
        failureDetail_ = "the remote_bitbang server at " + address_ + " " + what;
    return false;
}

bool RemoteBitbangPortDriver::Transfer(const std::string& wire, std::string& replies) {
    std::size_t expected = static_cast<std::size_t>(std::count(wire.begin(), wire.end(), 'R'));
    std::size_t sent = 0;
    replies.clear();
    PeerExchange exchange(replyTimeout_);
    while (sent < wire.size() || replies.size() < expected) {
        pollfd waiting{fd_, 0, 0};
        if (sent < wire.size())
            waiting.events |= POLLOUT;
        if (replies.size() < expected)
            waiting.events |= POLLIN;
        PeerWaitResult waited = exchange.Wait(waiting);
        if (waited == PeerWaitResult::Stopped)
            return Fail("");
        if (waited == PeerWaitResult::TimedOut)
            return Fail(std::string(sent < wire.size() ? "took no request" : "did not answer") +
                        " within " + SecondsText(replyTimeout_));
        if (waited != PeerWaitResult::Ready || (waiting.revents & (POLLERR | POLLNVAL)))
            return Fail("lost the connection");
        if (waiting.revents & POLLIN) {
            char buffer[4096];
            ssize_t got = recv(fd_, buffer, std::min(sizeof(buffer), expected - replies.size()), 0);
            if (got <= 0)
                return Fail("closed the connection");
            replies.append(buffer, static_cast<std::size_t>(got));
        } else if (waiting.revents & POLLHUP) {
            return Fail("closed the connection");
        }
        if (waiting.revents & POLLOUT) {
            ssize_t put = send(fd_, wire.data() + sent, wire.size() - sent, MSG_NOSIGNAL);
            if (put < 0 && errno != EAGAIN && errno != EINTR)
                return Fail("lost the connection");
            if (put > 0)
                sent += static_cast<std::size_t>(put);
        }
    }
    if (std::all_of(replies.begin(), replies.end(), [](char c) { return c == '0' || c == '1'; }))
        return true;
    return Fail("answered " + QuotedBytes(replies) + ", which are no TDO bits");
}

std::optional<std::uint8_t> RemoteBitbangPortDriver::ReadPort(std::uint32_t, std::uint32_t index) {
    if (fd_ < 0)
        return std::nullopt;
    if (index == kData)
        return data_;
    if (index == kControl)
        return control_;
    std::string replies;
    if (!Exchange("R", replies))
        return std::nullopt;
    return static_cast<std::uint8_t>(StatusWithoutTdo() | (replies[0] == '1' ? kTdo : 0));
}

bool RemoteBitbangPortDriver::WritePort(std::uint32_t, std::uint32_t index, std::uint8_t value) {
    if (index == kStatus)
        return false;
    std::string wire;
    AddRegisterWrite(index, value, wire);
    std::string replies;
    // An empty wire (a control write, or unchanged pins) succeeds without traffic as long as the
    // connection is up.
    return fd_ >= 0 && (wire.empty() || Exchange(wire, replies));
}

bool RemoteBitbangPortDriver::WritePortBlock(std::uint32_t cookie, std::uint32_t index,
                                             std::span<const std::uint8_t> bytes) {
    return WritePortBlockReading(cookie, index, bytes, {});
}

// The reads' values are known only once the replies are in: until then each keeps its place
// among the replies.
bool RemoteBitbangPortDriver::WritePortBlockReading(std::uint32_t, std::uint32_t index,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::span<const BlockRead> reads) {
    if (fd_ < 0 || index == kStatus)
        return false;
    std::string wire;
    // -1 marks a read that needs no reply; otherwise the entry is the index of its 'R' among the
    // replies.
    std::vector<int> replyOf(reads.size(), -1);
    int replyCount = 0;
    std::size_t next = 0;
    // Runs one step past the last byte so that a read at position bytes.size() samples after the
    // final write. The reads must be sorted by position, or next sticks and the rest stay
    // unfilled. Bytes 0x01, 0x03 with status reads at 1 and 2 give "1R5R" if the pins stood at
    // other levels before.
    for (std::size_t position = 0; position <= bytes.size(); ++position) {
        for (; next < reads.size() && reads[next].position == position; ++next) {
            if (reads[next].index == kStatus) {
                *reads[next].value = StatusWithoutTdo();
                wire += 'R';
                replyOf[next] = replyCount++;
            } else {
                *reads[next].value = reads[next].index == kData ? data_ : control_;
            }
        }
        if (position < bytes.size())
            AddRegisterWrite(index, bytes[position], wire);
    }
    std::string replies;
    // On failure the status values hold the loop-back bit without TDO, so callers must not use
    // them after false.
    if (!wire.empty() && !Exchange(wire, replies))
        return false;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (replyOf[i] >= 0 && replies[static_cast<std::size_t>(replyOf[i])] == '1')
            *reads[i].value |= kTdo;
    }
    return true;
}
