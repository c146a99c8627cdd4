/*
 * Describes a flash as a list of sector sizes and derives the rest by walking that list from
 * address 0. The list comes either from cutting a size into equal parts or from parsing a layout
 * text, whose sizes and counts both go through the byte-size parser.
 */
#include "sim/common/FlashGeometry.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

std::uint32_t FlashGeometry::Size() const {
    std::uint64_t total = 0;
    for (std::uint32_t size : sectorSizes)
        total += size;
    return static_cast<std::uint32_t>(total);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>>
FlashGeometry::SectorAt(std::uint32_t address) const {
    // Kept in 64 bits so that start + size cannot wrap for a sector that ends at 4 GB.
    std::uint64_t start = 0;
    for (std::uint32_t size : sectorSizes) {
        if (address < start + size)
            return std::make_pair(static_cast<std::uint32_t>(start), size);
        start += size;
    }
    return std::nullopt;
}

// sectorSize must not be 0, or the loop would never advance. 10000 bytes in sectors of 4096 give
// 4096, 4096 and 1808.
FlashGeometry UniformFlashGeometry(std::uint32_t size, std::uint32_t sectorSize) {
    FlashGeometry geometry;
    for (std::uint32_t start = 0; start < size; start += sectorSize)
        geometry.sectorSizes.push_back(std::min(sectorSize, size - start));
    return geometry;
}

std::optional<std::uint32_t> ParseByteSize(const std::string& text) {
    // strtoull alone would skip leading spaces and accept a sign, so the first character has to be
    // a digit. Base 0 then also takes hexadecimal: 0x100 is 256.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text.c_str(), &end, 0);
    std::string suffix(end);
    if (suffix == "K" || suffix == "k")
        value *= 1024;
    else if (suffix == "M" || suffix == "m")
        value *= 1024 * 1024;
    else if (!suffix.empty())
        return std::nullopt;
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::optional<FlashGeometry> ParseSectorLayout(const std::string& text) {
    FlashGeometry geometry;
    std::istringstream groups(text);
    std::string group;
    std::uint64_t total = 0;
    while (std::getline(groups, group, ',')) {
        std::size_t star = group.find('*');
        auto size = ParseByteSize(group.substr(0, star));
        auto count = star == std::string::npos ? std::optional<std::uint32_t>(1)
                                               : ParseByteSize(group.substr(star + 1));
        if (!size || !count || *size < kMinSectorSize || *size % 2 != 0 || *count == 0)
            return std::nullopt;
        // Summed in 64 bits and checked before the insert, so a huge count is refused without
        // allocating its sectors. "8K*8,64K*31" adds 65536 and 2031616 to reach 2097152, which is
        // 2 MB.
        total += std::uint64_t{*size} * *count;
        if (total > kMaxFlashSize)
            return std::nullopt;
        geometry.sectorSizes.insert(geometry.sectorSizes.end(), *count, *size);
    }
    if (geometry.sectorSizes.empty())
        return std::nullopt;
    return geometry;
}
