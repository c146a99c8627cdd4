#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A target's text written as one tab-separated field of one line, so that it can neither split
// the line nor drive a terminal, and reads back exactly: a backslash becomes "\\"; tab, line
// feed and carriage return "\t", "\n", "\r"; every other control character (U+0000 to
// U+001F, U+007F, U+0080 to U+009F) "\xHH" with its code in two lower-case hex digits. The
// text is UTF-8; the rest passes unchanged.

// The most bytes the escaped form of size bytes can take.
constexpr std::size_t MaxEscapedSize(std::size_t size) {
    return 4 * size;
}
// Writes the escaped text at out, which has room for MaxEscapedSize(text.size()) bytes; the
// end of what was written.
char* WriteEscaped(char* out, std::string_view text);
std::string Escaped(std::string_view text);
// The text an escaped field was made from. A backslash not followed by one of the forms above
// stays as it is.
std::string Unescaped(std::string_view field);
