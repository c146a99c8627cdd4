/*
 * Listens on a free loopback port and treats its clients badly in the way the chosen kind asks
 * for. Except for the kind that never accepts, the constructor starts a thread that takes one
 * client at a time, waits for its first bytes and then misbehaves. A pipe ties that thread to the
 * destructor: each poll also watches the read end, and closing the write end wakes it.
 */
#include "tests/ui/MisbehavingPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

void SendText(int client, const std::string& text) {
    // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE and end the
    // whole test process.
    send(client, text.data(), text.size(), MSG_NOSIGNAL);
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

} // namespace

MisbehavingPeer::MisbehavingPeer(Kind kind) : kind_(kind) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (kind_ == Kind::NeverAccepts) {
        // A queue of one that one connection fills: the next connection's SYN is dropped.
        listen(listener_, 0);
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = Loopback(port_);
        connect(filler_, reinterpret_cast<sockaddr*>(&target), sizeof(target));
        // There is no pipe or thread in this case. The filler stays open until the destructor so
        // that it keeps its place in the queue.
        return;
    }
    listen(listener_, 4);
    if (pipe(stop_) != 0)
        return;
    server_ = std::thread([this] { Serve(); });
}

MisbehavingPeer::~MisbehavingPeer() {
    if (server_.joinable()) {
        // Closing the write end makes poll report a hang-up on the read end. The read end and the
        // listener are closed after the join, since the thread still uses them until then.
        close(stop_[1]);
        server_.join();
        close(stop_[0]);
    }
    if (filler_ >= 0)
        close(filler_);
    close(listener_);
}

// Serves one client after another until the peer ends.
void MisbehavingPeer::Serve() {
    for (;;) {
        pollfd waiting[] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (poll(waiting, 2, -1) <= 0 || waiting[1].revents)
            return;
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        Answer(client);
        close(client);
    }
}

void MisbehavingPeer::Answer(int client) {
    if (kind_ == Kind::SshBanner)
        SendText(client, "SSH-2.0-OpenSSH_9.2p1 Debian-2+deb12u3\r\n");
    if (!WaitForRequest(client))
        return;
    switch (kind_) {
    case Kind::Flood: {
        const std::string chunk(65536, 'x');
        // Ends when send fails, as it does once the client has closed its end.
        while (send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
        }
        return;
    }
    case Kind::Drip:
        // Pause gives true after a full second, so the loop ends when the client is gone or the
        // peer is ending.
        while (send(client, ".", 1, MSG_NOSIGNAL) == 1 && Pause(1000)) {
        }
        return;
    case Kind::SshBanner:
        SendText(client, "Invalid SSH identification string.\r\n");
        return;
    case Kind::HttpError:
        SendText(client,
                 "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    case Kind::NamesThenSilent:
        // The byte 0x1a ends a reply in OpenOCD's Tcl protocol, so the client sees one complete
        // answer before the silence.
        SendText(client, "arm7.cpu\x1a");
        Pause(-1);
        return;
    default:
        // Returning at once would let Serve close the connection, and the client would see an end
        // instead of silence.
        Pause(-1);
        return;
    }
}

bool MisbehavingPeer::WaitForRequest(int client) {
    pollfd waiting[] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(waiting, 2, -1) <= 0 || waiting[1].revents)
        return false;
    char request[4096];
    // A client that closes without sending gives 0, which counts as no request.
    return recv(client, request, sizeof request, 0) > 0;
}

// False when the peer ends meanwhile; -1 waits until it does.
bool MisbehavingPeer::Pause(int milliseconds) {
    pollfd waiting{stop_[0], POLLIN, 0};
    return poll(&waiting, 1, milliseconds) == 0;
}
