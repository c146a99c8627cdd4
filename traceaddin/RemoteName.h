#pragma once

#include <optional>
#include <string>
#include <string_view>

// The trace service's TCP port when the remote name names none.
inline constexpr int DefaultTracePort = 700;

struct RemoteName {
    std::string host;
    int port = DefaultTracePort;
};

// "host", "host:port", "1.2.3.4:port", "[v6addr]:port", "[v6addr]" or a bare IPv6 address.
// Nothing for an empty host or a port that is not a number from 1 to 65535.
std::optional<RemoteName> ParseRemoteName(std::string_view text);
