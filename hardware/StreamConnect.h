#pragma once

#include <chrono>
#include <string>

// A listener whose queue is full (or that never accepts) leaves connect() to the kernel's
// retries, minutes long: a connection gets this long, unless a stop is requested sooner.
inline constexpr std::chrono::milliseconds kConnectTimeout{10000};

// A connected (blocking) stream socket to address, or -1 with the errno in error (ETIMEDOUT
// when nothing accepted within limit, EINTR when a stop was requested): HOST:PORT with a
// numeric port is TCP (with TCP_NODELAY, the host may be [IPv6]), unix:PATH or anything else
// a Unix socket path.
int ConnectStream(const std::string& address, std::chrono::milliseconds limit = kConnectTimeout,
                  int* error = nullptr);
// HOST:PORT with a numeric port (what ConnectStream takes for TCP).
bool IsHostAndPort(const std::string& address);
