/*
 * Builds frames in memory: the start byte 0xA5, the body length in two bytes, low byte first, then
 * the body. The line and version builders only compose a body and pass it on.
 */
#include "tests/traceaddin/TraceFrames.h"

// Appended byte by byte first: GCC 12 takes an insert after a list-initialised start for an
// overflow.
std::vector<std::uint8_t> TraceFrame(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> frame;
    frame.reserve(3 + body.size());
    frame.push_back(0xA5);
    // Two bytes carry at most 65535: a body of 300, 0x012C, gives 0x2C, then 0x01.
    frame.push_back(static_cast<std::uint8_t>(body.size() & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(body.size() >> 8));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

std::vector<std::uint8_t> TraceLineFrame(std::uint8_t severity, std::uint8_t module,
                                         const std::string& text) {
    std::vector<std::uint8_t> body{0, severity, module};
    body.insert(body.end(), text.begin(), text.end());
    return TraceFrame(body);
}

std::vector<std::uint8_t> VersionFrame(std::uint8_t version) {
    return TraceFrame({2, version});
}
