/*
 * Tests the needle's first and last byte at sixteen places at once and compares the bytes between
 * only where both match. The tail too short for such a step goes to the ordinary search, as do
 * needles under two bytes and builds without SSE2.
 */
#include "logger/LiteralSearch.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const char* FindRest(const char* begin, const char* end, std::string_view needle) {
    std::string_view rest(begin, static_cast<std::size_t>(end - begin));
    std::size_t found = rest.find(needle);
    return found == std::string_view::npos ? end : begin + found;
}

} // namespace

const char* FindLiteral(const char* begin, const char* end, std::string_view needle) {
    std::size_t length = needle.size();
    const char* at = begin;
#ifdef __SSE2__
    if (length >= 2) {
        const __m128i first = _mm_set1_epi8(needle.front());
        const __m128i last = _mm_set1_epi8(needle.back());
        // Each step reads 16 bytes from at and 16 from at + length - 1.
        while (end - at >= static_cast<std::ptrdiff_t>(length + 15)) {
            __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + length - 1));
            auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, last))));
            // The lowest bit is the earliest place: with bits 2 and 4 set, at + 2 is tried before
            // at + 4.
            for (; candidates != 0; candidates &= candidates - 1) {
                const char* place = at + __builtin_ctz(candidates);
                // Both end bytes are known to match, so a needle of two compares nothing more.
                if (std::memcmp(place + 1, needle.data() + 1, length - 2) == 0)
                    return place;
            }
            at += 16;
        }
    }
#endif
    return FindRest(at, end, needle);
}
