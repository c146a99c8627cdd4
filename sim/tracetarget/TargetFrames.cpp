/*
 * Encodes outgoing messages by appending them to a caller's string, so several can be gathered and
 * sent in one write. Whatever out already holds stays in front.
 */
#include "sim/tracetarget/TargetFrames.h"

namespace {

constexpr char StartByte = '\x7E';

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

} // namespace

void AppendFrame(std::string& out, std::string_view body) {
    out.push_back(StartByte);
    // Two bytes of the size are written, so a body must stay below 65536 bytes.
    AppendLittleEndian(out, static_cast<std::uint32_t>(body.size()), 2);
    out.append(body);
}

void AppendTraceLine(std::string& out, int severity, int module, std::string_view text) {
    out.push_back(StartByte);
    // The 3 counts type, severity and module: a text of 10 characters gives 13, sent as 0D 00.
    AppendLittleEndian(out, static_cast<std::uint32_t>(3 + text.size()), 2);
    out.push_back(0);
    out.push_back(static_cast<char>(severity));
    out.push_back(static_cast<char>(module));
    out.append(text);
}

void AppendStatistics(std::string& out, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::string body(1, '\x01');
    for (std::uint32_t value : {a, b, c})
        AppendLittleEndian(body, value, 4);
    AppendFrame(out, body);
}

void AppendVersion(std::string& out, int version) {
    AppendFrame(out, std::string{'\x02', static_cast<char>(version)});
}
