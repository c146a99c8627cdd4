#include "engine/FindMismatch.h"

#include <algorithm>

int FindMismatch(const std::uint8_t* device, const std::uint8_t* file, std::size_t count) {
    auto differing = std::mismatch(device, device + count, file);
    return differing.first == device + count ? -1 : static_cast<int>(differing.first - device);
}
