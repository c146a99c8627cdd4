#include "hardware/OpenOcdTclLink.h"

#include "hardware/PeerFailureText.h"
#include "hardware/PeerWait.h"
#include "hardware/StreamConnect.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr char kTerminator = '\x1a';

// Tcl results are text: a control byte other than the line ends, a tab and the terminator
// means that something else answers (a trace target's frames, a binary protocol).
bool IsTclText(std::string_view bytes) {
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != kTerminator;
    });
}

} // namespace

OpenOcdTclLink::~OpenOcdTclLink() {
    Close();
}

bool OpenOcdTclLink::Connect(const std::string& address) {
    Close();
    failure_.clear();
    int error = 0;
    fd_ = ConnectStream(address, kConnectTimeout, &error);
    if (fd_ < 0 && error != EINTR)
        failure_ = ConnectFailureText(error, kConnectTimeout);
    return fd_ >= 0;
}

void OpenOcdTclLink::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

std::optional<std::string> OpenOcdTclLink::Fail(std::string text) {
    failure_ = std::move(text);
    return std::nullopt;
}

std::optional<std::string> OpenOcdTclLink::Request(const std::string& script,
                                                   std::size_t maxReplyBytes,
                                                   std::chrono::milliseconds timeLimit) {
    if (fd_ < 0)
        return std::nullopt;
    std::optional<std::string> reply;
    if (SendAll(script + kTerminator))
        reply = ReadReply(maxReplyBytes, timeLimit.count() > 0 ? timeLimit : replyTimeout_);
    if (!reply)
        Close();
    return reply;
}

bool OpenOcdTclLink::SendAll(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        ssize_t put = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            Fail(std::string("it did not take the request: ") + std::strerror(errno));
            return false;
        }
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

// Nothing may follow the terminator: requests go one at a time. The limits hold for the whole
// reply, so that a far end that drips bytes or never ends cannot hold the run or fill memory.
std::optional<std::string> OpenOcdTclLink::ReadReply(std::size_t maxBytes,
                                                     std::chrono::milliseconds limit) {
    PeerExchange exchange(limit, PeerExchange::Clock::now() + limit);
    std::string reply;
    while (reply.empty() || reply.back() != kTerminator) {
        pollfd waiting{fd_, POLLIN, 0};
        PeerWaitResult waited = exchange.Wait(waiting);
        if (waited == PeerWaitResult::Stopped)
            return Fail("");
        if (waited != PeerWaitResult::Ready && reply.empty())
            return Fail("it did not answer within " + SecondsText(limit));
        if (waited != PeerWaitResult::Ready)
            return Fail("it sent " + std::to_string(reply.size()) +
                        " bytes but did not end its reply within " + SecondsText(limit) + ": " +
                        QuotedBytes(reply));
        char buffer[4096];
        ssize_t got = recv(fd_, buffer, std::min(sizeof(buffer), maxBytes + 1 - reply.size()), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 && reply.empty())
            return Fail("it closed the connection without an answer");
        if (got <= 0)
            return Fail("it closed the connection after " + QuotedBytes(reply));
        std::string_view received(buffer, static_cast<std::size_t>(got));
        reply.append(received);
        if (!IsTclText(received))
            return Fail("it answered with bytes that are no Tcl text: " + QuotedBytes(reply));
        if (reply.size() > maxBytes)
            return Fail("it sent more than " + std::to_string(maxBytes) +
                        " bytes without ending its reply: " + QuotedBytes(reply));
    }
    reply.pop_back();
    return reply;
}
