/*
 * Maps errno values to Windows Sockets codes and those codes to status texts, where the fallback
 * text ends open so that a description can follow it.
 */
#include "traceaddin/SocketError.h"

#include <cerrno>

int SocketErrorFromErrno(int error) {
    switch (error) {
    case ETIMEDOUT:
        return SocketTimedOut;
    case ECONNREFUSED:
        return SocketRefused;
    case EHOSTDOWN:
        return SocketHostDown;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return SocketHostUnreachable;
    default:
        return SocketOtherError;
    }
}

std::string ConnectionErrorText(int socketError) {
    switch (socketError) {
    case SocketTimedOut:
        return "Error - Connection timeout";
    case SocketRefused:
        return "Error - Connection refused";
    case SocketHostDown:
        return "Error - Host is down";
    case SocketHostUnreachable:
        return "Error - No route to host";
    default:
        return "Error connecting - ";
    }
}

std::string ConnectionFailureText(int socketError, const std::string& detail) {
    std::string text = ConnectionErrorText(socketError);
    // Code 11001 has no case in ConnectionErrorText, so it too gets the open-ended prefix and
    // needs the detail; for 10061 the detail is dropped.
    if (socketError == SocketOtherError || socketError == SocketHostNotFound)
        text += detail;
    return text;
}

std::string RemoteNameErrorText(std::string_view remoteName) {
    // SocketOtherError is passed just to obtain the open-ended prefix.
    return ConnectionErrorText(SocketOtherError) + "not a host name or address: \"" +
           std::string(remoteName) + "\"";
}
