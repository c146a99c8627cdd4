#pragma once

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <vector>

// A TCP server on the loopback address for one client at a time, driven step by step by a
// test. Port 0 picks a free port.
class LoopbackServer {
  public:
    explicit LoopbackServer(int family = AF_INET, int port = 0);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool Listening() const { return listener_ >= 0; }
    int Port() const { return port_; }
    // Waits (at most a few seconds) for a client.
    bool Accept();
    bool Send(const std::vector<std::uint8_t>& bytes);
    // What the client sent, once at least count bytes arrived (or a few seconds passed).
    std::string Received(std::size_t count);
    // True when the client closed its end within a few seconds.
    bool ClientClosed();
    // Closes at once: with bytes of the client still unread, the client sees a reset.
    void CloseClient();
    // Reads what the client sent, then closes: the client sees an orderly end of stream.
    void CloseClientOrderly();
    void StopListening();

  private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
    std::string received_;
};
