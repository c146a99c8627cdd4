#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Frames as a target sends them. Compiled apart from the tests: inlined into them with
// constant bodies, GCC 12 mistakes the copies for overflows.
std::vector<std::uint8_t> TraceFrame(const std::vector<std::uint8_t>& body);
std::vector<std::uint8_t> TraceLineFrame(std::uint8_t severity, std::uint8_t module,
                                         const std::string& text);
std::vector<std::uint8_t> VersionFrame(std::uint8_t version);
