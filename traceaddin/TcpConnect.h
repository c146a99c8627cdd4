#pragma once

#include <string>
#include <sys/socket.h>
#include <vector>

// The steps of a TCP client connect, shared by the link's blocking Connect and its reconnect
// attempts, which must not block the thread they run on.

// How long one address may take to answer a connect.
inline constexpr int ConnectTimeoutMs = 5000;

struct TcpAddress {
    sockaddr_storage address{};
    socklen_t size = 0;
};

// The addresses of a host name, an IPv4 or an IPv6 address; false with the resolver's reason.
bool ResolveTcpAddress(const std::string& host, int port, std::vector<TcpAddress>& addresses,
                       std::string& error);
// Starts a connect without blocking. The socket, with error 0 when it connected at once or
// EINPROGRESS while the connect is under way; -1 with the errno when it failed.
int StartTcpConnect(const TcpAddress& address, int& error);
// The outcome of a connect under way, once its socket is writable: 0 or the errno.
int TcpConnectResult(int fd);
// Waits (at most ConnectTimeoutMs) for a connect under way: 0 or the errno.
int WaitForTcpConnect(int fd);
// Makes a connected socket block again, with a time limit on sending: commands are a few
// dozen bytes, and a target that stops reading must not hold the host.
void PrepareConnectedSocket(int fd);
