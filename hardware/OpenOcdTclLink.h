#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// A connection to a running OpenOCD's Tcl server: a request is Tcl text, the reply its result.
// The server has no error flag of its own, so callers wrap what may fail in catch. A request
// that fails (no whole reply in time, a closed connection, a reply too long or not text, a
// stop requested) ends the connection: later requests fail until the next Connect.
class OpenOcdTclLink {
  public:
    static constexpr std::chrono::milliseconds kReplyTimeout{30000};
    static constexpr std::size_t kMaxReplyBytes = 1 << 20;

    explicit OpenOcdTclLink(std::chrono::milliseconds replyTimeout = kReplyTimeout)
        : replyTimeout_(replyTimeout) {}
    ~OpenOcdTclLink();
    OpenOcdTclLink(const OpenOcdTclLink&) = delete;
    OpenOcdTclLink& operator=(const OpenOcdTclLink&) = delete;

    // HOST:PORT (or a Unix socket path); false when nothing answers there.
    bool Connect(const std::string& address);
    void Close();
    bool Connected() const { return fd_ >= 0; }

    // The result text of the script, or nothing once the connection failed. The whole reply
    // must come within timeLimit (the link's reply time-out when zero) and hold at most
    // maxReplyBytes.
    std::optional<std::string> Request(const std::string& script,
                                       std::size_t maxReplyBytes = kMaxReplyBytes,
                                       std::chrono::milliseconds timeLimit = {});
    // What the far end did instead of answering, as "it ..." (or why the connection failed);
    // empty after a stop that was asked for, or when nothing failed.
    const std::string& FailureText() const { return failure_; }

  private:
    bool SendAll(const std::string& bytes);
    std::optional<std::string> ReadReply(std::size_t maxBytes, std::chrono::milliseconds limit);
    std::optional<std::string> Fail(std::string text);

    std::chrono::milliseconds replyTimeout_;
    int fd_ = -1;
    std::string failure_;
};
