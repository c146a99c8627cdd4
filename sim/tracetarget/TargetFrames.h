#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Frames of the trace protocol, appended to out: a start byte, the body length (16 bits, low
// byte first) and the body, whose first byte is the message type.
void AppendTraceLine(std::string& out, int severity, int module, std::string_view text);
void AppendStatistics(std::string& out, std::uint32_t a, std::uint32_t b, std::uint32_t c);
void AppendVersion(std::string& out, int version);
void AppendFrame(std::string& out, std::string_view body);
