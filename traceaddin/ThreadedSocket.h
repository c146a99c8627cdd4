#pragma once

#include "common/AutoResetEvent.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ConnectAttempt;
class ReconnectTimer;

// A TCP client socket served, once connected, by a connection thread of its own, which blocks
// in poll() until data arrives or it is woken to stop. Received bytes and state changes go to
// the two overridables. The object must be created on a thread that runs a Qt event loop: its
// reconnect timer and reconnect attempts live there, and Connect, Disconnect, Send and
// SetAutoReconnect are called from there.
class ThreadedSocket {
  public:
    enum LinkState : int { Disconnected = 0, Connected = 2 };

    ThreadedSocket();
    virtual ~ThreadedSocket();
    ThreadedSocket(const ThreadedSocket&) = delete;
    ThreadedSocket& operator=(const ThreadedSocket&) = delete;

    // Connects as a TCP client to a host name, an IPv4 or an IPv6 address. On failure the
    // calling thread's LastError() names why.
    bool Connect(int port, const std::string& address);
    void Disconnect();
    // Closes the socket at once and reports Disconnected; for the connection thread, or when
    // none runs.
    void DoDisconnect();
    void SetAutoReconnect(bool enable, int intervalMs);
    // The number of bytes sent; 0 when not connected.
    int Send(const void* bytes, int count);
    void ReconnectTick(bool tryNow);

    LinkState State() const { return state_.load(); }
    bool IsConnected() const { return State() == Connected; }
    std::string PeerName() const;
    bool AutoReconnect() const { return autoReconnect_.load(); }

    // The Windows Sockets code of the calling thread's last failed Connect, and a description
    // of the failure for the user.
    static int LastError();
    static std::string LastErrorDetail();

  protected:
    // True on the connection thread once it has been asked to stop: what is still being
    // handled of the last read may then be dropped.
    bool StopRequested() const { return !keepRunning_.load(); }
    virtual void OnDataReceived(const std::uint8_t* bytes, std::size_t count);
    virtual void OnStateChanged(LinkState newState);

  private:
    int OpenSocket(int port, const std::string& address);
    // The connected socket becomes the link's, served by a new connection thread; false when
    // that thread could not take it.
    bool TakeConnectedSocket(int fd);
    void StartReconnectAttempt();
    void OnReconnectAttemptDone(int fd);
    // False when the connection thread could not take the socket (the link is then down).
    bool ConnectFromANewThread();
    void DoConnectionThread();
    bool Attach();
    void ServeSocket();
    bool ReceiveAvailable(int fd, std::vector<std::uint8_t>& buffer);
    void OnPeerClosed();
    void SetState(LinkState newState);
    void StopThread(bool skipClose);
    void WaitForThreadEnd();
    void JoinEndedThread();
    bool OnConnectionThread() const;
    void Log(const char* line) const;

    std::unique_ptr<ReconnectTimer> timer_;
    std::unique_ptr<ConnectAttempt> attempt_;

    mutable std::mutex mutex_; // guards socket_, wakeFd_ and peerName_
    int socket_ = -1;
    int wakeFd_ = -1;
    std::string peerName_;

    int port_ = 0;
    std::string address_;
    std::atomic<bool> autoReconnect_{false};
    std::atomic<int> reconnectInterval_{0};

    std::atomic<int> detachedHandle_{-1};
    std::atomic<bool> keepRunning_{false};
    std::atomic<bool> skipClose_{false};
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> attachFailed_{false};
    std::atomic<std::thread::id> threadId_{};
    std::thread thread_;
    AutoResetEvent connectedEvent_;
    std::atomic<LinkState> state_{Disconnected};
};
