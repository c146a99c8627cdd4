/*
 * Sends one Tcl script at a time to OpenOCD and returns its result, each message ended by a 0x1a
 * byte. Request writes the whole script and then collects bytes up to the terminator. If either
 * half fails it closes the socket, so a late reply cannot be taken for the answer to the next
 * request.
 */
#include "OpenOcdTclLink.h"

#include "StreamConnect.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr char kTerminator = '\x1a';

} // namespace

OpenOcdTclLink::~OpenOcdTclLink() {
    Close();
}

bool OpenOcdTclLink::Connect(const std::string& address) {
    Close();
    fd_ = ConnectStream(address);
    return fd_ >= 0;
}

void OpenOcdTclLink::Close() {
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
}

std::optional<std::string> OpenOcdTclLink::Request(const std::string& script) {
    if (fd_ < 0)
        return std::nullopt;
    std::optional<std::string> reply;
    if (SendAll(script + kTerminator))
        reply = ReadReply();
    if (!reply)
        Close();
    return reply;
}

bool OpenOcdTclLink::SendAll(const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return here instead of a SIGPIPE that would end the process.
        ssize_t put = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

// Nothing may follow the terminator: requests go one at a time.
std::optional<std::string> OpenOcdTclLink::ReadReply() {
    std::string reply;
    while (reply.empty() || reply.back() != kTerminator) {
        pollfd waiting{fd_, POLLIN, 0};
        // The timeout starts anew for each piece, so it limits the silence between pieces, not the
        // whole reply.
        int ready = poll(&waiting, 1, static_cast<int>(replyTimeout_.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[4096];
        ssize_t got = recv(fd_, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return std::nullopt;
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    reply.pop_back();
    return reply;
}
