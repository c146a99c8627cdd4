#pragma once

#include <string>

// A connected stream socket to address, or -1: HOST:PORT with a numeric port is TCP (with
// TCP_NODELAY, the host may be [IPv6]), unix:PATH or anything else a Unix socket path.
int ConnectStream(const std::string& address);
// HOST:PORT with a numeric port (what ConnectStream takes for TCP).
bool IsHostAndPort(const std::string& address);
