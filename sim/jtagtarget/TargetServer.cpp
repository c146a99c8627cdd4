/*
 * Opens a loopback TCP or Unix listening socket and serves clients one at a time on a single
 * target, whose state carries over from one connection to the next. ServeTarget accepts a client;
 * ServeClient feeds its bytes to a session and sends the replies to each chunk before reading
 * more. Both loops wait in ppoll with the caller's mask and test stop after each wake-up, so the
 * stop signals must be blocked outside these waits.
 */
#include "sim/jtagtarget/TargetServer.h"

#include "sim/jtagtarget/RemoteBitbang.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool Listen(int fd, const sockaddr* address, socklen_t length, std::string& error) {
    if (bind(fd, address, length) != 0 || listen(fd, 4) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

// Waits until fd is readable; false when a stop signal came in first.
bool WaitReadable(int fd, const sigset_t& waitMask) {
    pollfd entry{fd, POLLIN, 0};
    // The mask is swapped in atomically with the wait, so a signal that arrives just after the
    // caller tested stop still ends the wait instead of being missed.
    return ppoll(&entry, 1, nullptr, &waitMask) > 0;
}

bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a vanished client into an error return, where SIGPIPE would by
        // default end the process. A send may take only part of the data, hence the loop.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void ServeClient(int client, SimulatedTarget& target, bool tdoStuck, unsigned long dropAfter,
                 volatile std::sig_atomic_t& stop, const sigset_t& waitMask) {
    RemoteBitbang session(target, tdoStuck);
    std::uint8_t buffer[4096];
    std::string replies;
    unsigned long received = 0;
    while (!stop) {
        if (!WaitReadable(client, waitMask))
            continue;
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        std::size_t take = static_cast<std::size_t>(n);
        // With dropAfter 10 and 8 bytes already received, a chunk of 5 is cut to 2; those 2 are
        // still fed and answered before the connection closes.
        bool drop = dropAfter != 0 && received + take >= dropAfter;
        if (drop)
            take = dropAfter - received;
        received += take;
        replies.clear();
        bool goOn = session.Feed(buffer, take, replies);
        if (!SendAll(client, replies) || !goOn || drop)
            return;
    }
}

} // namespace

TargetListener::~TargetListener() {
    if (fd_ >= 0)
        close(fd_);
    if (!unixPath_.empty())
        unlink(unixPath_.c_str());
}

bool TargetListener::OpenTcp(unsigned port, std::string& error) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd_ < 0 || !Listen(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address, error)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error;
        return false;
    }
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose, so the real port is read back from the socket.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    address_ = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    return true;
}

bool TargetListener::OpenUnix(const std::string& path, std::string& error) {
    sockaddr_un address{};
    // A path that fills sun_path exactly is refused as well, because the terminating null needs
    // the last byte.
    if (path.size() >= sizeof address.sun_path) {
        error = "the socket path " + path + " is too long";
        return false;
    }
    struct stat info {};
    // lstat looks at the path itself, so a symbolic link to a socket is kept and bind then fails
    // on it.
    if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
        unlink(path.c_str());
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || !Listen(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address, error)) {
        error = "cannot listen on " + path + ": " + error;
        return false;
    }
    // Set only once the socket is bound and listening, so the destructor does not unlink a path
    // this object failed to open.
    unixPath_ = path;
    address_ = "unix:" + path;
    return true;
}

void ServeTarget(const TargetListener& listener, SimulatedTarget& target, bool tdoStuck,
                 unsigned long dropAfter, volatile std::sig_atomic_t& stop,
                 const sigset_t& waitMask) {
    while (!stop) {
        if (!WaitReadable(listener.Fd(), waitMask))
            continue;
        int client = accept4(listener.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); // fails harmlessly on Unix
        ServeClient(client, target, tdoStuck, dropAfter, stop, waitMask);
        close(client);
    }
}
