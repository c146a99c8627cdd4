/*
 * Reads one event in two steps: the three header bytes first, because the third says how many
 * parameter bytes the second read must fetch.
 */
#include "HciEventReader.h"

namespace {

constexpr std::uint8_t kEventIndicator = 0x04;

} // namespace

std::uint8_t ReadHciEvent(const HciByteReader& read, HciEventBytes& event) {
    if (!read(event.data(), 3) || event[0] != kEventIndicator)
        return 0;
    std::uint8_t code = event[1];
    if (code != kHciCommandComplete && code != kHciHardwareError)
        return 0;
    std::uint8_t parameterLength = event[2];
    if (parameterLength != 0 && !read(event.data() + 3, parameterLength))
        return 0;
    return code;
}
