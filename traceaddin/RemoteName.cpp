/*
 * Splits a remote name into host and port, using brackets and the number of colons to tell an IPv6
 * address from a port suffix. Without a suffix the port keeps its default.
 */
#include "traceaddin/RemoteName.h"

#include <charconv>

namespace {

std::optional<int> ParsePort(std::string_view text) {
    int port = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first non-digit, so the end check rejects 70x.
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<RemoteName> WithPort(std::string_view host, std::string_view port) {
    if (host.empty())
        return std::nullopt;
    std::optional<int> number = ParsePort(port);
    if (!number)
        return std::nullopt;
    return RemoteName{std::string(host), *number};
}

} // namespace

std::optional<RemoteName> ParseRemoteName(std::string_view text) {
    if (text.starts_with('[')) {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For [::1]:7000, close is 4, the host is ::1 and the rest is :7000.
        std::string_view host = text.substr(1, close - 1);
        std::string_view rest = text.substr(close + 1);
        if (rest.empty())
            return host.empty() ? std::nullopt : std::optional(RemoteName{std::string(host)});
        if (!rest.starts_with(':'))
            return std::nullopt;
        return WithPort(host, rest.substr(1));
    }
    std::size_t colon = text.find(':');
    // Two or more colons mean a bare IPv6 address, taken whole; a single colon must be followed by
    // a port, so "host:" is refused.
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
        return text.empty() ? std::nullopt : std::optional(RemoteName{std::string(text)});
    return WithPort(text.substr(0, colon), text.substr(colon + 1));
}
