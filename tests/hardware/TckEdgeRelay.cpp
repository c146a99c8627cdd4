/*
 * Listens on a loopback port, passes bytes between one client at a time and the target, and counts
 * rising TCK edges going out and chunks of answer coming back. The constructor opens the listener
 * and a wake pipe, then starts the thread that runs Serve, which hands each pair of connected
 * sockets to Relay. Both loops also poll the pipe's read end, and the destructor writes to it to
 * end them before the descriptors are closed. The two counts are atomic because that thread raises
 * them while another may read them.
 */
#include "tests/hardware/TckEdgeRelay.h"

#include "hardware/StreamConnect.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Copies what is there; false once the source has closed or the copy failed.
bool Forward(int from, int to, std::string& copied) {
    char buffer[4096];
    ssize_t got = recv(from, buffer, sizeof(buffer), 0);
    if (got <= 0)
        return false;
    copied.assign(buffer, static_cast<std::size_t>(got));
    // send may take less than it was given, so the loop goes on from the first unsent byte.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    for (std::size_t sent = 0; sent < copied.size();) {
        ssize_t put = send(to, copied.data() + sent, copied.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

TckEdgeRelay::TckEdgeRelay(const std::string& targetAddress) : target_(targetAddress) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    // The port stays 0 from the zeroed address, so the kernel picks a free one and getsockname
    // reads it back.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener_ < 0 || pipe(wake_) != 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    address_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    thread_ = std::thread([this] { Serve(); });
}

TckEdgeRelay::~TckEdgeRelay() {
    // The byte is not read back, so the pipe stays readable: it ends Relay's poll and then Serve's
    // as well.
    if (wake_[1] >= 0 && write(wake_[1], "x", 1) != 1)
        thread_.detach();
    if (thread_.joinable())
        thread_.join();
    for (int fd : {listener_, wake_[0], wake_[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

void TckEdgeRelay::Serve() {
    for (;;) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) < 0 || waiting[1].revents)
            return;
        int client = accept(listener_, nullptr, nullptr);
        if (client < 0)
            continue;
        int server = ConnectStream(target_);
        if (server >= 0) {
            Relay(client, server);
            close(server);
        }
        close(client);
    }
}

void TckEdgeRelay::Relay(int client, int server) {
    std::string copied;
    for (;;) {
        pollfd waiting[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(waiting, 3, -1) < 0 || waiting[2].revents)
            return;
        if (waiting[0].revents) {
            if (!Forward(client, server, copied))
                return;
            Count(copied.data(), static_cast<long>(copied.size()));
        }
        if (waiting[1].revents) {
            if (!Forward(server, client, copied))
                return;
            ++replies_;
        }
    }
}

// Pin bytes are '0' + (TCK << 2 | TMS << 1 | TDI); every other byte leaves TCK as it is.
void TckEdgeRelay::Count(const char* bytes, long length) {
    for (long i = 0; i < length; ++i) {
        if (bytes[i] < '0' || bytes[i] > '7')
            continue;
        // '4' to '7' have TCK high: "04404" holds two rising edges, as the second 4 finds TCK high
        // already. tckHigh_ keeps the level from one chunk to the next.
        bool high = (bytes[i] - '0') & 4;
        if (high && !tckHigh_)
            ++edges_;
        tckHigh_ = high;
    }
}
