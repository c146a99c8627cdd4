#pragma once

#include <string>
#include <string_view>

// Windows Sockets error codes that the setup dialog and the hosts name.
enum SocketErrorCode : int {
    SocketTimedOut = 10060,
    SocketRefused = 10061,
    SocketHostDown = 10064,
    SocketHostUnreachable = 10065,
    SocketHostNotFound = 11001,
    // Any other failure; the link keeps its description for the user.
    SocketOtherError = 10000,
};

// The Windows Sockets code of an errno value from socket() or connect().
int SocketErrorFromErrno(int error);

// The status text for a failed connection: "Error - Connection refused" and so on, or
// "Error connecting - " for an error without a text of its own.
std::string ConnectionErrorText(int socketError);
// The status text for a failed connect: as ConnectionErrorText, followed by the link's
// description where the code alone says too little (any other failure, an unknown host).
std::string ConnectionFailureText(int socketError, const std::string& detail);
// The status text for a remote name that names no host or port.
std::string RemoteNameErrorText(std::string_view remoteName);
