#include "hardware/PeerFailureText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kQuotedBytes = 60;

} // namespace

std::string SecondsText(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000);
    return text;
}

std::string ConnectFailureText(int error, std::chrono::milliseconds limit) {
    if (error == ETIMEDOUT)
        return "nothing accepted the connection within " + SecondsText(limit);
    return std::strerror(error);
}

std::string QuotedBytes(std::string_view bytes) {
    std::string text = "\"";
    for (char c : bytes.substr(0, kQuotedBytes)) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '\r' || c == '\n') {
            text += c == '\r' ? "\\r" : "\\n";
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        }
    }
    text += '"';
    if (bytes.size() > kQuotedBytes)
        text += "...";
    return text;
}
