/*
 * Escapes text for a one-line field and turns such a field back. WriteEscaped copies plain runs
 * whole and stops only at bytes that NeedsLook picks out, while Unescaped steps through the field
 * and asks EscapeAt at each backslash. Both directions share the C1 constants, since a C1 control
 * is two bytes in the text but a single code in the escape: bytes C2 85 become \x85 and come back
 * as C2 85.
 */
#include "logger/EscapedText.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The lead byte of the two-byte UTF-8 forms of U+0080 to U+00BF, among them the C1 controls.
constexpr unsigned char C1Lead = 0xC2;
constexpr unsigned char FirstC1Trail = 0x80;
constexpr unsigned char LastC1Trail = 0x9F;

// A C1Lead byte is only a candidate: the byte after it decides, as C2 A3 (the pound sign) is plain
// text.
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
    char named = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : 0;
    if (!named)
        return WriteHex(out, c);
    *out++ = '\\';
    *out++ = named;
    return out;
}

} // namespace

char* WriteEscaped(char* out, std::string_view text) {
    // Read as unsigned, since UTF-8 bytes from 0x80 up would be negative as signed char and pass
    // for controls below 0x20.
    const auto* at = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = at + text.size();
    while (at < end) {
        const unsigned char* plain = std::find_if(at, end, NeedsLook);
        std::memcpy(out, at, static_cast<std::size_t>(plain - at));
        out += plain - at;
        at = plain;
        if (at == end)
            break;
        // A lead byte at the end of the text, or before a byte outside the C1 range, is copied
        // alone, and the search goes on with the byte after it.
        if (*at != C1Lead) {
            out = WriteControl(out, *at++);
        } else if (at + 1 < end && at[1] >= FirstC1Trail && at[1] <= LastC1Trail) {
            out = WriteHex(out, at[1]);
            at += 2;
        } else {
            *out++ = static_cast<char>(*at++);
        }
    }
    return out;
}

std::string Escaped(std::string_view text) {
    // Sized for the worst case, four bytes for one control byte, then cut to what was written.
    std::string escaped(MaxEscapedSize(text.size()), '\0');
    escaped.resize(static_cast<std::size_t>(WriteEscaped(escaped.data(), text) - escaped.data()));
    return escaped;
}

namespace {

// Upper-case digits are refused, as WriteHex makes none: \x1B stays as four characters.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The text of the escape at field[at] (a backslash) and its length; nothing when it is none.
std::optional<std::pair<std::string, std::size_t>> EscapeAt(std::string_view field,
                                                            std::size_t at) {
    char kind = at + 1 < field.size() ? field[at + 1] : 0;
    switch (kind) {
    case '\\':
        return std::pair(std::string(1, '\\'), 2);
    case 't':
        return std::pair(std::string(1, '\t'), 2);
    case 'n':
        return std::pair(std::string(1, '\n'), 2);
    case 'r':
        return std::pair(std::string(1, '\r'), 2);
    case 'x':
        break;
    default:
        return std::nullopt;
    }
    int high = at + 3 < field.size() ? HexValue(field[at + 2]) : -1;
    int low = at + 3 < field.size() ? HexValue(field[at + 3]) : -1;
    if (high < 0 || low < 0)
        return std::nullopt;
    auto code = static_cast<unsigned char>(high * 16 + low);
    // The C1 controls were written from their two-byte UTF-8 form.
    if (code >= FirstC1Trail && code <= LastC1Trail)
        return std::pair(std::string{static_cast<char>(C1Lead), static_cast<char>(code)}, 4);
    return std::pair(std::string(1, static_cast<char>(code)), 4);
}

} // namespace

std::string Unescaped(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t at = 0; at < field.size();) {
        // Going left to right pairs the backslashes correctly: in \\x41 the first two become one
        // backslash, and x41 stays text.
        auto escape = field[at] == '\\' ? EscapeAt(field, at) : std::nullopt;
        if (escape) {
            text += escape->first;
            at += escape->second;
        } else {
            text += field[at++];
        }
    }
    return text;
}
