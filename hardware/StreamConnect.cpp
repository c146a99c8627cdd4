#include "hardware/StreamConnect.h"

#include "hardware/PeerWait.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kFullQueueRetry{50};

int ErrorOf(PeerWaitResult result) {
    return result == PeerWaitResult::Stopped ? EINTR : ETIMEDOUT;
}

// A Unix listener whose queue is full refuses a non-blocking connect at once (EAGAIN): it is
// asked again until the deadline.
int ConnectUnixSocket(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return 0;
        if (errno != EAGAIN)
            return errno;
        if (PeerWaitStopRequested())
            return EINTR;
        if (Clock::now() >= deadline)
            return ETIMEDOUT;
        std::this_thread::sleep_for(kFullQueueRetry);
    }
}

// A non-blocking connect, waited for in slices: an answer, the deadline or a stop.
int ConnectTcpSocket(int fd, const sockaddr* address, socklen_t length,
                     Clock::time_point deadline) {
    if (connect(fd, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    pollfd entry{fd, POLLOUT, 0};
    PeerWaitResult result =
        PeerExchange(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()))
            .Wait(entry);
    if (result != PeerWaitResult::Ready)
        return ErrorOf(result);
    int failure = 0;
    socklen_t size = sizeof(failure);
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0)
        return errno;
    return failure;
}

// The socket, made blocking again once connected, or -1 with the errno in error.
int Connected(int fd, int failure, int& error) {
    if (failure == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        failure = errno;
    if (failure == 0)
        return fd;
    close(fd);
    error = failure;
    return -1;
}

int ConnectUnix(const std::string& path, Clock::time_point deadline, int& error) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        error = ENAMETOOLONG;
        return -1;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    return Connected(fd, ConnectUnixSocket(fd, address, deadline), error);
}

int ConnectTcp(std::string host, const std::string& port, Clock::time_point deadline, int& error) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) {
        error = EHOSTUNREACH;
        return -1;
    }
    int fd = -1;
    for (addrinfo* candidate = found; candidate && fd < 0; candidate = candidate->ai_next) {
        fd = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                    candidate->ai_protocol);
        if (fd < 0) {
            error = errno;
            continue;
        }
        fd = Connected(
            fd, ConnectTcpSocket(fd, candidate->ai_addr, candidate->ai_addrlen, deadline), error);
        if (error == EINTR)
            break;
    }
    freeaddrinfo(found);
    if (fd >= 0) {
        error = 0;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    return fd;
}

} // namespace

int ConnectStream(const std::string& address, std::chrono::milliseconds limit, int* error) {
    int ignored = 0;
    int& failure = error ? *error : ignored;
    failure = 0;
    Clock::time_point deadline = Clock::now() + limit;
    if (address.starts_with("unix:"))
        return ConnectUnix(address.substr(5), deadline, failure);
    if (!IsHostAndPort(address))
        return ConnectUnix(address, deadline, failure);
    std::size_t colon = address.rfind(':');
    return ConnectTcp(address.substr(0, colon), address.substr(colon + 1), deadline, failure);
}

bool IsHostAndPort(const std::string& address) {
    std::size_t colon = address.rfind(':');
    return colon != std::string::npos && colon > 0 && colon + 1 < address.size() &&
           std::all_of(address.begin() + static_cast<long>(colon) + 1, address.end(),
                       [](unsigned char c) { return std::isdigit(c); });
}
