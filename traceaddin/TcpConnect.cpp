/*
 * Splits a TCP connect into steps: resolve a host, start a non-blocking connect to one address,
 * wait for or read its outcome, then switch the socket back to blocking. A failed start closes its
 * own descriptor; once StartTcpConnect has returned one, the caller owns it, even if the connect
 * fails later.
 */
#include "traceaddin/TcpConnect.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr timeval SendTimeout{5, 0};

} // namespace

bool ResolveTcpAddress(const std::string& host, int port, std::vector<TcpAddress>& addresses,
                       std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        error = gai_strerror(lookup);
        return false;
    }
    addresses.clear();
    for (addrinfo* a = found; a; a = a->ai_next) {
        TcpAddress address;
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.size = a->ai_addrlen;
        addresses.push_back(address);
    }
    freeaddrinfo(found);
    return true;
}

int StartTcpConnect(const TcpAddress& address, int& error) {
    int fd = socket(address.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    error = connect(fd, reinterpret_cast<const sockaddr*>(&address.address), address.size) == 0
                ? 0
                : errno;
    if (error != 0 && error != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

int TcpConnectResult(int fd) {
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

int WaitForTcpConnect(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    int ready = 0;
    // An interrupted poll starts again with the full time limit.
    do
        ready = poll(&entry, 1, ConnectTimeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return errno;
    // A socket also becomes writable when its connect fails, so the pending error decides.
    return ready == 0 ? ETIMEDOUT : TcpConnectResult(fd);
}

void PrepareConnectedSocket(int fd) {
    // Clears just O_NONBLOCK and keeps the other status flags.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &SendTimeout, sizeof SendTimeout);
}
