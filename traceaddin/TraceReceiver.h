#pragma once

#include "traceaddin/PrefixedText.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

// What the decoder hands on. Both strings are UTF-8, NUL-terminated at size(), with size() in
// the four bytes before data() (see PrefixedText.h); they stay valid only during the call.
class TraceSink {
  public:
    virtual void OnTraceLine(int severity, std::string_view moduleName, std::string_view text) = 0;
    virtual void OnProtocolVersion(int version) = 0;

  protected:
    ~TraceSink() = default;
};

// Decodes the target's frame stream: a start byte, a 16-bit little-endian body length, the
// body. Frames may be split anywhere across chunks. Bodies longer than the body buffer are
// truncated to it (the rest is skipped); bodies shorter than their type's fields are ignored.
class TraceReceiver {
  public:
    static constexpr std::size_t BodySize = 512;

    explicit TraceReceiver(TraceSink& sink) : sink_(sink) {}

    void OnDataReceived(const std::uint8_t* bytes, std::size_t count);
    // Forgets a frame begun on a connection that has ended: the next connection's stream
    // starts with a frame of its own.
    void Reset();

    int ProtocolVersion() const { return protocolVersion_.load(); }
    void SetProtocolVersion(int version) { protocolVersion_ = version; }

  private:
    bool TakeWholeFrame(const std::uint8_t*& bytes, std::size_t& left);
    void TakeLength(const std::uint8_t*& bytes, std::size_t& left);
    void TakeBody(const std::uint8_t*& bytes, std::size_t& left);
    void Dispatch(const std::uint8_t* body, std::size_t size);
    void DispatchTraceLine(const std::uint8_t* body, std::size_t size);
    // The body starts one byte in, so that the length of its text (after three bytes of
    // fields) fits in front of it.
    std::uint8_t* Body() { return frame_.data() + 1; }

    TraceSink& sink_;
    std::uint8_t phase_ = 0;
    std::uint16_t progress_ = 0;
    std::uint16_t remaining_ = 0;
    std::array<std::uint8_t, 1 + BodySize + 1> frame_{};
    // A Latin-1 text takes at most two bytes per character in UTF-8.
    std::array<char, LengthPrefixSize + 2 * BodySize + 1> converted_{};
    // Written by the connection thread, set by the object on the host's thread.
    std::atomic<int> protocolVersion_{0};
};
