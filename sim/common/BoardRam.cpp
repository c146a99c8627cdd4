/*
 * Keeps RAM as 4 KB pages in a map, created by the first write to them; reads create none. Address
 * 0x12345 is byte 0x345 of page 0x12. Words go byte by byte, so they may be unaligned or cross
 * pages.
 */
#include "BoardRam.h"

void BoardRam::Write(std::uint32_t address, std::uint8_t value) {
    auto [page, added] = pages_.try_emplace(address / kPageSize);
    if (added)
        page->second.fill(0);
    page->second[address % kPageSize] = value;
}

std::uint8_t BoardRam::Read(std::uint32_t address) const {
    auto page = pages_.find(address / kPageSize);
    return page == pages_.end() ? 0 : page->second[address % kPageSize];
}

void BoardRam::Write32(std::uint32_t address, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
        Write(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t BoardRam::Read32(std::uint32_t address) const {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < 4; ++i)
        value |= std::uint32_t{Read(address + i)} << (8 * i);
    return value;
}
