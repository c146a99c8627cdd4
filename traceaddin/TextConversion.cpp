#include "traceaddin/TextConversion.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether a block of bytes holds neither a NUL nor a byte with the high bit set.
#if defined(__SSE2__)
constexpr std::size_t BlockSize = 16;

bool IsPlainBlock(const unsigned char* s) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i zeros = _mm_cmpeq_epi8(bytes, _mm_setzero_si128());
    return (_mm_movemask_epi8(bytes) | _mm_movemask_epi8(zeros)) == 0;
}
#else
constexpr std::size_t BlockSize = 8;

bool IsPlainBlock(const unsigned char* s) {
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t HighBits = 0x8080808080808080u;
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return !(word & HighBits) && !((word - Ones) & ~word & HighBits);
}
#endif

// Trace texts are mostly plain ASCII: the bytes before the first NUL or high bit, a block at a
// time, the last block overlapping the ones before it.
std::size_t AsciiPrefix(const unsigned char* s, std::size_t size) {
    std::size_t i = 0;
    while (i + BlockSize <= size && IsPlainBlock(s + i))
        i += BlockSize;
    if (i < size && size >= BlockSize && i + BlockSize > size && IsPlainBlock(s + size - BlockSize))
        return size;
    while (i < size && s[i] != 0 && s[i] < 0x80)
        ++i;
    return i;
}

} // namespace

std::string_view TextAsUtf8(const char* text, std::size_t size, char* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t plain = AsciiPrefix(bytes, size);
    if (plain == size || bytes[plain] == 0)
        return {text, plain};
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
