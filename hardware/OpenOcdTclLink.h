#pragma once

#include <chrono>
#include <optional>
#include <string>

// A connection to a running OpenOCD's Tcl server: a request is Tcl text, the reply its result.
// The server has no error flag of its own, so callers wrap what may fail in catch. A request
// that fails (no reply in time, a closed connection) ends the connection: later requests fail
// until the next Connect.
class OpenOcdTclLink {
  public:
    static constexpr std::chrono::milliseconds kReplyTimeout{30000};

    explicit OpenOcdTclLink(std::chrono::milliseconds replyTimeout = kReplyTimeout)
        : replyTimeout_(replyTimeout) {}
    ~OpenOcdTclLink();
    OpenOcdTclLink(const OpenOcdTclLink&) = delete;
    OpenOcdTclLink& operator=(const OpenOcdTclLink&) = delete;

    // HOST:PORT (or a Unix socket path); false when nothing answers there.
    bool Connect(const std::string& address);
    void Close();
    bool Connected() const { return fd_ >= 0; }

    // The result text of the script, or nothing once the connection failed.
    std::optional<std::string> Request(const std::string& script);

  private:
    bool SendAll(const std::string& bytes);
    std::optional<std::string> ReadReply();

    std::chrono::milliseconds replyTimeout_;
    int fd_ = -1;
};
