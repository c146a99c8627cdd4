#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frames as a target sends them.
inline std::vector<std::uint8_t> TraceFrame(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> frame{0xA5, static_cast<std::uint8_t>(body.size() & 0xFF),
                                    static_cast<std::uint8_t>(body.size() >> 8)};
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
