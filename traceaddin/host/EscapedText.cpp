/*
 * Rewrites text so that control characters and backslashes become backslash escapes, while
 * everything else is copied unchanged. WriteEscaped alternates between copying a whole plain run
 * and handling the byte that ended it, and returns the end of its output. Escaped sizes a string
 * up front, lets WriteEscaped fill it and trims it to that end.
 */
#include "EscapedText.h"

#include <algorithm>
#include <cstring>

namespace {

// The lead byte of the two-byte UTF-8 forms of U+0080 to U+00BF, among them the C1 controls.
constexpr unsigned char C1Lead = 0xC2;
constexpr unsigned char FirstC1Trail = 0x80;
constexpr unsigned char LastC1Trail = 0x9F;

// C1Lead is only a candidate: it also starts printable characters such as U+00A9 (C2 A9), so
// WriteEscaped still checks the next byte.
bool NeedsLook(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '\\' || c == C1Lead;
}

char* WriteHex(char* out, unsigned char code) {
    static constexpr char Digits[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'x';
    *out++ = Digits[code >> 4];
    *out++ = Digits[code & 0xF];
    return out;
}

char* WriteControl(char* out, unsigned char c) {
    // A 0 here means no short form: 0x1B goes on to WriteHex and becomes \x1b.
    char named = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : 0;
    if (!named)
        return WriteHex(out, c);
    *out++ = '\\';
    *out++ = named;
    return out;
}

} // namespace

char* WriteEscaped(char* out, std::string_view text) {
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char* plain = std::find_if(at, end, NeedsLook);
        std::memcpy(out, at, static_cast<std::size_t>(plain - at));
        out += plain - at;
        at = plain;
        if (at == end)
            break;
        if (*at != C1Lead) {
            out = WriteControl(out, *at++);
        } else if (at + 1 < end && at[1] >= FirstC1Trail && at[1] <= LastC1Trail) {
            // After a C2 lead the code point equals the trail byte, so C2 85 (U+0085) becomes
            // \x85.
            out = WriteHex(out, at[1]);
            at += 2;
        } else {
            *out++ = static_cast<char>(*at++);
        }
    }
    return out;
}

std::string Escaped(std::string_view text) {
    std::string escaped(MaxEscapedSize(text.size()), '\0');
    escaped.resize(static_cast<std::size_t>(WriteEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}
