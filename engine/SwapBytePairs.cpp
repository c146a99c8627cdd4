/*
 * Swaps neighbouring bytes: 12 34 becomes 34 12, and a second call restores them.
 */
#include "engine/SwapBytePairs.h"

#include <utility>

bool SwapBytePairs(std::size_t count, std::uint8_t* bytes) {
    if (count % 2 != 0)
        return false;
    for (std::size_t i = 0; i < count; i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return true;
}
