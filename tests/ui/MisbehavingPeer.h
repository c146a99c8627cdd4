#pragma once

#include <string>
#include <thread>

// A loopback TCP peer where corvane-cli expects OpenOCD's Tcl server or a remote_bitbang
// server, that never answers as one: it floods, drips, greets with another protocol's banner,
// stays silent, or never accepts the connection at all (its listen queue is full).
class MisbehavingPeer {
  public:
    enum class Kind {
        Flood,           // bytes without end after the first request
        Drip,            // a byte a second after the first request
        SshBanner,       // an SSH server's greeting, then its complaint and a close
        HttpError,       // an HTTP server's 400 answer and a close
        Silent,          // accepts and reads, never answers
        NamesThenSilent, // answers the first Tcl request with a tap's name, then silent
        NeverAccepts,    // a full listen queue: the connection is never made
    };

    explicit MisbehavingPeer(Kind kind);
    ~MisbehavingPeer();
    MisbehavingPeer(const MisbehavingPeer&) = delete;
    MisbehavingPeer& operator=(const MisbehavingPeer&) = delete;

    // 127.0.0.1:PORT.
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    void Serve();
    void Answer(int client);
    // Waits for the client to send (true) or the peer to end (false).
    bool WaitForRequest(int client);
    bool Pause(int milliseconds);

    Kind kind_;
    int listener_ = -1;
    int filler_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::thread server_;
};
