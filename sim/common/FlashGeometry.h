#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Bounds of what the model accepts: real NOR sectors are kilobytes, chips a few megabytes.
constexpr std::uint32_t kMinSectorSize = 256;
constexpr std::uint32_t kMaxFlashSize = 64u << 20;

// The sectors of a flash from address 0 up, by size in bytes.
struct FlashGeometry {
    std::vector<std::uint32_t> sectorSizes;

    std::uint32_t Size() const;
    // First byte and size of the sector holding the address; nullopt beyond the flash.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> SectorAt(std::uint32_t address) const;
};

// size bytes cut into sectors of sectorSize (the last one shorter if it does not divide).
FlashGeometry UniformFlashGeometry(std::uint32_t size, std::uint32_t sectorSize);

// "8K*8,64K*31": groups of count sectors of a size (bytes, or with a K or M suffix); a group
// without "*count" is one sector. nullopt when the text is malformed, a size is odd or below
// kMinSectorSize, or the whole is above kMaxFlashSize.
std::optional<FlashGeometry> ParseSectorLayout(const std::string& text);

// A byte count such as 65536, 64K or 2M; nullopt when malformed or above 4 GB.
std::optional<std::uint32_t> ParseByteSize(const std::string& text);
