/*
 * Runs a one-client TCP server on the loopback interface with blocking sockets and no thread, so
 * each call does its work in the caller. The constructor binds and listens, Accept takes a
 * connection, and the send and receive calls then act on that client until it is closed or
 * replaced. A descriptor of -1 marks a closed socket.
 */
#include "tests/traceaddin/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int WaitMs = 5000;

// Poll also reports a hang-up or error as ready, so after true recv may still return 0 or fail; a
// timeout or failed poll gives false.
bool Readable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, ms) == 1;
}

} // namespace

LoopbackServer::LoopbackServer(int family, int port) {
    listener_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&address);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&address);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        size = sizeof *a;
    }
    // Reading the address back turns a requested port 0 into the real one; on failure port_ stays
    // 0.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        StopListening();
        return;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

LoopbackServer::~LoopbackServer() {
    CloseClient();
    StopListening();
}

bool LoopbackServer::Accept() {
    CloseClient();
    if (listener_ < 0 || !Readable(listener_, WaitMs))
        return false;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    received_.clear();
    return client_ >= 0;
}

bool LoopbackServer::Send(const std::vector<std::uint8_t>& bytes) {
    std::size_t sent = 0;
    while (client_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished client a false result instead of a SIGPIPE that ends the
        // test process.
        ssize_t n = send(client_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return client_ >= 0;
}

// The count covers everything since Accept, because received_ is kept between calls.
std::string LoopbackServer::Received(std::size_t count) {
    char buffer[4096];
    while (client_ >= 0 && received_.size() < count && Readable(client_, WaitMs)) {
        ssize_t n = recv(client_, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    return received_;
}

bool LoopbackServer::ClientClosed() {
    char buffer[4096];
    while (client_ >= 0 && Readable(client_, WaitMs)) {
        ssize_t n = recv(client_, buffer, sizeof buffer, 0);
        // A reset counts as closed, like an end of stream.
        if (n <= 0)
            return true;
        received_.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

void LoopbackServer::CloseClientOrderly() {
    char buffer[4096];
    // Takes only what is already queued and discards it; bytes left unread would turn the close
    // into a reset.
    while (client_ >= 0 && recv(client_, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
    if (client_ >= 0)
        shutdown(client_, SHUT_WR);
    CloseClient();
}

void LoopbackServer::CloseClient() {
    if (client_ >= 0)
        close(client_);
    client_ = -1;
}

void LoopbackServer::StopListening() {
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
}
