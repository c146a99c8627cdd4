/*
 * Packs three numbers into one 16-bit word by shifting and masks each back out: family 2, major 3,
 * minor 5 gives 0x0985.
 */
#include "sim/board/VersionWord.h"

std::optional<std::uint16_t> EncodeVersionWord(unsigned family, unsigned major, unsigned minor) {
    if (family > 31 || major > 7 || minor > 127)
        return std::nullopt;
    return static_cast<std::uint16_t>(family << 10 | major << 7 | minor);
}

unsigned VersionWordFamily(std::uint16_t word) {
    return (word & 0x7C00u) >> 10;
}

unsigned VersionWordMajor(std::uint16_t word) {
    return (word & 0x0380u) >> 7;
}

unsigned VersionWordMinor(std::uint16_t word) {
    return word & 0x007Fu;
}
