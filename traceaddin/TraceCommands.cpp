/*
 * Builds the filter commands as plain text and sends them over the link, framed or bare depending
 * on the target's protocol version. SendFilters passes both of its texts through SendCommand, so
 * the two share one framing rule.
 */
#include "traceaddin/TraceCommands.h"

#include "traceaddin/LinkLog.h"
#include "traceaddin/ThreadedSocket.h"

#include <cstdint>

namespace {

constexpr std::uint8_t CommandMarker = 0xFF;
constexpr int LastUnframedVersion = 2;

} // namespace

std::string SeverityFilterCommand(const FilterFlags& flags) {
    return "42X" + SeverityFlags(flags) + "0";
}

std::string ModuleFilterCommand(const FilterFlags& flags) {
    return "45" + ModuleFlags(flags) + "0";
}

void SendCommand(ThreadedSocket& link, int protocolVersion, std::string_view text) {
    if (protocolVersion > LastUnframedVersion) {
        std::uint8_t marker = CommandMarker;
        // The severity command has 3 + 11 + 1 = 15 characters, so its length goes out as 0x0F,
        // 0x00. Two bytes can express at most 65535.
        std::uint8_t length[2] = {static_cast<std::uint8_t>(text.size() & 0xFF),
                                  static_cast<std::uint8_t>(text.size() >> 8)};
        link.Send(&marker, 1);
        link.Send(length, 2);
    }
    link.Send(text.data(), static_cast<int>(text.size()));
}

void SendFilters(ThreadedSocket& link, int protocolVersion, const FilterFlags& flags) {
    std::string severity = SeverityFilterCommand(flags);
    qCDebug(zeltoLink, "Severity Message: %s", severity.c_str());
    SendCommand(link, protocolVersion, severity);
    SendCommand(link, protocolVersion, ModuleFilterCommand(flags));
}
