/*
 * Runs a TCP client link whose socket is handed to a dedicated thread. Connect opens the socket
 * and ConnectFromANewThread passes it over through detachedHandle_, waiting until the thread has
 * tried to attach it; the thread then polls the socket and an eventfd, and delivers bytes to
 * OnDataReceived. A stop clears keepRunning_ and writes to the eventfd. When the peer closes and
 * reconnecting is on, the thread ends and the timer is armed; its expiry can start a
 * ConnectAttempt, which reports to OnReconnectAttemptDone. mutex_ is not held while OnStateChanged
 * or OnDataReceived runs.
 */
#include "traceaddin/ThreadedSocket.h"

#include "traceaddin/ConnectAttempt.h"
#include "traceaddin/LinkLog.h"
#include "traceaddin/ReconnectTimer.h"
#include "traceaddin/SocketError.h"
#include "traceaddin/TcpConnect.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Large reads: a fast target then wakes the connection thread, and is woken by it, less often.
constexpr std::size_t ReceiveBufferSize = 256 * 1024;

thread_local int t_lastError = 0;
thread_local std::string t_lastErrorDetail;

void SetLastError(int code, std::string detail) {
    t_lastError = code;
    t_lastErrorDetail = std::move(detail);
}

std::string NumericPeerName(int fd) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    char host[NI_MAXHOST] = "";
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&peer), size, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return {};
    return host;
}

void Wake(int fd) {
    std::uint64_t one = 1;
    if (fd >= 0 && write(fd, &one, sizeof one) < 0)
        qCWarning(zeltoLink, "cannot wake the connection thread: %s", std::strerror(errno));
}

// Once the link has sent a command, the kernel delays its acknowledgements, expecting to carry
// them on a reply that never comes; a target that holds small writes until they are
// acknowledged then stalls its trace lines for milliseconds. The setting lapses, so it is
// renewed whenever the link has caught up with the target; while the data comes in full
// buffers the target's writes are large and nothing waits.
void KeepAcknowledgingAtOnce(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace

ThreadedSocket::ThreadedSocket()
    : timer_(std::make_unique<ReconnectTimer>([this] { StartReconnectAttempt(); },
                                              [this] { attempt_->Abandon(); })),
      attempt_(std::make_unique<ConnectAttempt>([this](int fd) { OnReconnectAttemptDone(fd); })) {}

// By now virtual calls reach the empty versions in this class, so a derived class that wants the
// final callbacks, or whose members they use, has to call Disconnect in its own destructor.
ThreadedSocket::~ThreadedSocket() {
    Disconnect();
    JoinEndedThread();
    std::lock_guard lock(mutex_);
    if (socket_ >= 0)
        close(socket_);
}

int ThreadedSocket::LastError() {
    return t_lastError;
}

std::string ThreadedSocket::LastErrorDetail() {
    return t_lastErrorDetail;
}

void ThreadedSocket::OnDataReceived(const std::uint8_t*, std::size_t) {}

void ThreadedSocket::OnStateChanged(LinkState) {}

std::string ThreadedSocket::PeerName() const {
    std::lock_guard lock(mutex_);
    return peerName_;
}

void ThreadedSocket::Log(const char* line) const {
    qCDebug(zeltoLink, "[0x%llx] %s",
            static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)), line);
}

bool ThreadedSocket::Connect(int port, const std::string& address) {
    if (thread_.joinable())
        Disconnect();
    port_ = port;
    address_ = address;
    int fd = OpenSocket(port, address);
    if (fd < 0) {
        // Saved because DoDisconnect may run an OnStateChanged override, and a connect made there
        // could replace this thread's error.
        int error = t_lastError;
        std::string detail = t_lastErrorDetail;
        DoDisconnect();
        SetLastError(error, detail);
        return false;
    }
    return TakeConnectedSocket(fd);
}

bool ThreadedSocket::TakeConnectedSocket(int fd) {
    {
        std::lock_guard lock(mutex_);
        socket_ = fd;
        peerName_ = NumericPeerName(fd);
    }
    // Reported before the new thread starts, so OnStateChanged(Connected) is called ahead of the
    // first bytes.
    SetState(Connected);
    if (!ConnectFromANewThread()) {
        SetLastError(SocketOtherError, "the connection thread could not take the socket");
        return false;
    }
    return true;
}

int ThreadedSocket::OpenSocket(int port, const std::string& address) {
    std::vector<TcpAddress> addresses;
    std::string why;
    if (!ResolveTcpAddress(address, port, addresses, why)) {
        SetLastError(SocketHostNotFound, address + ": " + why);
        return -1;
    }
    // Stands if the address list is empty; otherwise the error of the last address tried is
    // reported. Addresses are tried one after another, so two that stay silent hold the caller for
    // about 10 seconds.
    int error = ECONNREFUSED;
    for (const TcpAddress& a : addresses) {
        int fd = StartTcpConnect(a, error);
        if (fd >= 0 && error == EINPROGRESS)
            error = WaitForTcpConnect(fd);
        if (fd >= 0 && error == 0) {
            PrepareConnectedSocket(fd);
            return fd;
        }
        if (fd >= 0)
            close(fd);
    }
    SetLastError(SocketErrorFromErrno(error), std::strerror(error));
    return -1;
}

// The reconnect timer's expiry: a connect that does not block the timer's thread, which is
// the host's (a window's, whose user waits meanwhile).
void ThreadedSocket::StartReconnectAttempt() {
    if (attempt_->Running())
        return;
    std::vector<TcpAddress> addresses;
    std::string why;
    if (ResolveTcpAddress(address_, port_, addresses, why))
        attempt_->Start(std::move(addresses));
}

void ThreadedSocket::OnReconnectAttemptDone(int fd) {
    if (fd < 0) {
        ReconnectTick(false);
        return;
    }
    // Stopped, or connected otherwise, while the attempt ran.
    if (!autoReconnect_.load() || !timer_->Armed() || IsConnected()) {
        // The descriptor was handed to this method, so it has to be closed when the link does not
        // take it over.
        close(fd);
        return;
    }
    if (thread_.joinable())
        Disconnect();
    if (TakeConnectedSocket(fd))
        timer_->Stop();
}

bool ThreadedSocket::ConnectFromANewThread() {
    if (threadRunning_.load())
        return true;
    // Assigning to a std::thread that is still joinable would end the program, so the old one is
    // joined first.
    JoinEndedThread();
    keepRunning_ = true;
    skipClose_ = false;
    connectedEvent_.Reset();
    {
        std::lock_guard lock(mutex_);
        detachedHandle_ = socket_;
        socket_ = -1;
    }
    Log("01. ConnectFromANewThread: Creating thread");
    // Set before the thread starts: set afterwards, it could overwrite the false of a thread that
    // ended at once, and WaitForThreadEnd would then wait forever.
    threadRunning_ = true;
    thread_ = std::thread([this] { DoConnectionThread(); });
    threadId_ = thread_.get_id();
    Log("02. ConnectFromANewThread: Waiting for connection");
    connectedEvent_.Wait();
    Log("06: ConnectFromANewThread: Connected");
    return !attachFailed_.load();
}

void ThreadedSocket::DoConnectionThread() {
    threadId_ = std::this_thread::get_id();
    Log("03. DoConnectionThread: Attaching");
    attachFailed_ = !Attach();
    if (!attachFailed_.load()) {
        Log("04. DoConnectionThread: SetEvent");
        connectedEvent_.Set();
        Log("05: DoConnectionThread: Waiting...");
        ServeSocket();
        // DoDisconnect stops the timer. Once OnPeerClosed has closed the socket and ReconnectTick
        // has armed the timer, calling it here would cancel the reconnect, so skipClose_ leaves it
        // out.
        if (!skipClose_.load()) {
            Log("12. DoConnectionThread: Disconnecting...");
            DoDisconnect();
        }
        skipClose_ = false;
    } else {
        // The starter waits for the event without a time limit: end its wait with the link
        // Disconnected.
        close(detachedHandle_.exchange(-1));
        DoDisconnect();
        connectedEvent_.Set();
    }
    {
        // Under the lock, so that StopThread cannot write to a descriptor closed in the meantime.
        std::lock_guard lock(mutex_);
        if (wakeFd_ >= 0)
            close(wakeFd_);
        wakeFd_ = -1;
    }
    Log("13. DoConnectionThread: Finished");
    // Comes last: a thread that reads false here goes on to join.
    threadRunning_ = false;
}

bool ThreadedSocket::Attach() {
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        qCWarning(zeltoLink, "cannot attach the socket to the connection thread: %s",
                  std::strerror(errno));
        return false;
    }
    std::lock_guard lock(mutex_);
    wakeFd_ = wake;
    socket_ = detachedHandle_.exchange(-1);
    return true;
}

void ThreadedSocket::ServeSocket() {
    std::vector<std::uint8_t> buffer(ReceiveBufferSize);
    while (keepRunning_.load()) {
        // poll ignores negative descriptors, so once socket_ is -1 the thread sleeps until it is
        // woken.
        pollfd entries[2] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            std::lock_guard lock(mutex_);
            entries[0].fd = socket_;
            entries[1].fd = wakeFd_;
        }
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            qCWarning(zeltoLink, "poll failed: %s", std::strerror(errno));
            break;
        }
        if (entries[1].revents != 0) {
            std::uint64_t count = 0;
            while (read(entries[1].fd, &count, sizeof count) > 0) {
            }
        }
        if (entries[0].revents != 0 && !ReceiveAvailable(entries[0].fd, buffer))
            OnPeerClosed();
    }
}

// A target that sends faster than the lines are handled keeps every read full: the stop flag
// is looked at between reads, so that a stop is never held up by the flood.
bool ThreadedSocket::ReceiveAvailable(int fd, std::vector<std::uint8_t>& buffer) {
    while (keepRunning_.load()) {
        ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got > 0) {
            OnDataReceived(buffer.data(), static_cast<std::size_t>(got));
            // A short read means the waiting data has been taken: with 300000 bytes waiting, the
            // first read takes 262144 and goes round again, the second takes 37856 and returns to
            // poll.
            if (static_cast<std::size_t>(got) < buffer.size()) {
                KeepAcknowledgingAtOnce(fd);
                return true;
            }
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // False for an orderly close (0) or a real error; having nothing left to read gives
            // true.
            return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

// Without auto-reconnect the thread stays in poll with no socket until it is told to stop, so the
// link can be Disconnected while threadRunning_ is still true.
void ThreadedSocket::OnPeerClosed() {
    DoDisconnect();
    if (autoReconnect_.load())
        ReconnectTick(false);
}

void ThreadedSocket::Disconnect() {
    timer_->Stop();
    if (!threadRunning_.load()) {
        JoinEndedThread();
        return;
    }
    Log("10. Disconnect: SetEvent");
    StopThread(false);
    // The connection thread cannot wait for itself, so it closes the socket now; its DoDisconnect
    // on the way out then finds the socket already closed.
    if (OnConnectionThread()) {
        Log("15. Disconnect: DoDisconnect now");
        DoDisconnect();
        return;
    }
    Log("11. Disconnect: Waiting for thread to exit...");
    WaitForThreadEnd();
    // The thread may have armed the timer on its way out.
    timer_->Stop();
    Log("14. Disconnect: Finished");
}

void ThreadedSocket::DoDisconnect() {
    timer_->Stop();
    {
        std::lock_guard lock(mutex_);
        if (socket_ >= 0) {
            shutdown(socket_, SHUT_RDWR);
            close(socket_);
        }
        socket_ = -1;
        peerName_.clear();
    }
    // Outside the lock, because an override may call PeerName or Send, which take the
    // non-recursive mutex_.
    SetState(Disconnected);
}

void ThreadedSocket::SetAutoReconnect(bool enable, int intervalMs) {
    if (!enable)
        timer_->Stop();
    autoReconnect_ = enable;
    reconnectInterval_ = intervalMs;
}

int ThreadedSocket::Send(const void* bytes, int count) {
    // Connects on the caller's thread and so may block; if that fails, the timer is armed while
    // auto-reconnect is on, and 0 is returned.
    if (State() == Disconnected && autoReconnect_.load())
        ReconnectTick(true);
    if (State() != Connected)
        return 0;
    // Held through the whole send so that DoDisconnect cannot close the descriptor midway.
    std::lock_guard lock(mutex_);
    const auto* next = static_cast<const std::uint8_t*>(bytes);
    int sent = 0;
    while (socket_ >= 0 && sent < count) {
        ssize_t n =
            send(socket_, next + sent, static_cast<std::size_t>(count - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // The send time limit ends up here too: if 24 of 40 bytes went out before it, 24 is
        // returned.
        if (n <= 0)
            break;
        sent += static_cast<int>(n);
    }
    return sent;
}

void ThreadedSocket::ReconnectTick(bool tryNow) {
    if (tryNow && Connect(port_, address_)) {
        timer_->Stop();
        return;
    }
    if (!autoReconnect_.load())
        return;
    if (threadRunning_.load())
        StopThread(true);
    qCDebug(zeltoLink, "Settings Timer...");
    timer_->Arm(reconnectInterval_.load());
}

void ThreadedSocket::SetState(LinkState newState) {
    if (state_.exchange(newState) != newState)
        OnStateChanged(newState);
}

void ThreadedSocket::StopThread(bool skipClose) {
    if (skipClose)
        skipClose_ = true;
    // The order matters: the thread reads skipClose_ after it sees false here, so that flag is set
    // first. A wake sent before this store could be drained while keepRunning_ was still true,
    // leaving the thread asleep in poll.
    keepRunning_ = false;
    std::lock_guard lock(mutex_);
    Wake(wakeFd_);
}

void ThreadedSocket::WaitForThreadEnd() {
    // The connection thread may be waiting for this thread (a message box it asked for), so
    // this thread's events keep being handled meanwhile.
    while (threadRunning_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    JoinEndedThread();
}

void ThreadedSocket::JoinEndedThread() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id() &&
        !threadRunning_.load())
        thread_.join();
}

bool ThreadedSocket::OnConnectionThread() const {
    // threadId_ keeps its value after the thread ends and the system may reuse an id, so
    // threadRunning_ is checked too.
    return threadRunning_.load() && threadId_.load() == std::this_thread::get_id();
}
