#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frames as a target sends them.
inline std::vector<std::uint8_t> TraceFrame(const std::vector<std::uint8_t>& body) {
    // Appended, not list-initialised: GCC 12 at -O3 takes the insert after a list for an overflow.
    std::vector<std::uint8_t> frame;
    frame.reserve(3 + body.size());
    frame.push_back(0xA5);
    frame.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    frame.insert(frame.end(), body.begin(), body.end());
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
