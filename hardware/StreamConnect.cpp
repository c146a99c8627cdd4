/*
 * Opens a client stream socket from an address string. ConnectStream picks the Unix or TCP helper
 * by prefix and by IsHostAndPort; the caller owns the descriptor returned, and a socket that fails
 * to connect is closed here.
 */
#include "StreamConnect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

int ConnectUnix(const std::string& path) {
    sockaddr_un address{};
    // The path needs room for its terminating zero, which the copy below includes.
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int ConnectTcp(std::string host, const std::string& port) {
    // getaddrinfo takes an IPv6 address without brackets: "[::1]" becomes "::1".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Tries the resolved addresses in turn; resetting fd to -1 after a failure keeps the loop
    // going.
    for (addrinfo* candidate = found; candidate && fd < 0; candidate = candidate->ai_next) {
        fd = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC,
                    candidate->ai_protocol);
        if (fd >= 0 && connect(fd, candidate->ai_addr, candidate->ai_addrlen) != 0) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        int on = 1;
        // Short requests that wait for replies would suffer if small segments were held back. The
        // connection works without the option, so the result is ignored.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    return fd;
}

} // namespace

int ConnectStream(const std::string& address) {
    if (address.starts_with("unix:"))
        return ConnectUnix(address.substr(5));
    if (!IsHostAndPort(address))
        return ConnectUnix(address);
    // The last colon separates the port, so the colons inside "[::1]:4000" stay with the host.
    std::size_t colon = address.rfind(':');
    return ConnectTcp(address.substr(0, colon), address.substr(colon + 1));
}

bool IsHostAndPort(const std::string& address) {
    std::size_t colon = address.rfind(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < address.size() &&
           std::all_of(address.begin() + static_cast<long>(colon) + 1, address.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}
