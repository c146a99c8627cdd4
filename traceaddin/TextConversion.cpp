#include "TextConversion.h"

#include <cstdint>
#include <cstring>

namespace {

// Length of the UTF-8 sequence starting at s (at most left bytes), 0 when it is not valid.
std::size_t SequenceLength(const unsigned char* s, std::size_t left) {
    unsigned char lead = s[0];
    std::size_t length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0 || length > left)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return 0;
    bool overlong = (lead == 0xE0 && s[1] < 0xA0) || (lead == 0xF0 && s[1] < 0x90);
    bool surrogate = lead == 0xED && s[1] >= 0xA0;
    bool tooHigh = lead == 0xF4 && s[1] >= 0x90;
    return overlong || surrogate || tooHigh ? 0 : length;
}

bool IsUtf8(const unsigned char* s, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t step = SequenceLength(s + i, length - i);
        if (step == 0)
            return false;
        i += step;
    }
    return true;
}

// Trace texts are mostly plain ASCII: eight bytes at a time, the bytes before the first word
// holding a NUL or a high bit.
std::size_t AsciiPrefix(const unsigned char* s, std::size_t size) {
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    std::size_t i = 0;
    for (std::uint64_t word = 0; i + 8 <= size; i += 8) {
        std::memcpy(&word, s + i, 8);
        if ((word & HighBits) || ((word - Ones) & ~word & HighBits))
            break;
    }
    return i;
}

} // namespace

std::string_view TextAsUtf8(const char* text, std::size_t size, char* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t plain = AsciiPrefix(bytes, size);
    std::size_t length = plain + strnlen(text + plain, size - plain);
    if (IsUtf8(bytes + plain, length - plain))
        return {text, length};
    char* end = out;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = bytes[i];
        if (c < 0x80) {
            *end++ = static_cast<char>(c);
        } else {
            *end++ = static_cast<char>(0xC0 | c >> 6);
            *end++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *end = 0;
    return {out, static_cast<std::size_t>(end - out)};
}
