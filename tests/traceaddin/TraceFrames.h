#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Frames as a target sends them.
inline std::vector<std::uint8_t> TraceFrame(const std::vector<std::uint8_t>& body) {
    // Sized first: GCC 12 at -O3 takes an insert after a three-byte list for an overflow.
    std::vector<std::uint8_t> frame(3 + body.size());
    frame[0] = 0xA5;
    frame[1] = static_cast<std::uint8_t>(body.size() & 0xFF);
    frame[2] = static_cast<std::uint8_t>(body.size() >> 8);
    std::copy(body.begin(), body.end(), frame.begin() + 3);
    return frame;
}

inline std::vector<std::uint8_t> TraceLineFrame(std::uint8_t severity, std::uint8_t module,
                                                const std::string& text) {
    std::vector<std::uint8_t> body{0, severity, module};
    body.insert(body.end(), text.begin(), text.end());
    return TraceFrame(body);
}

inline std::vector<std::uint8_t> VersionFrame(std::uint8_t version) {
    return TraceFrame({2, version});
}
