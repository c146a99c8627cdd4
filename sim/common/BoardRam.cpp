/*
 * Splits an address into a page number and an offset, and keeps the pages in a map that grows on
 * the first write to a page. Reads never add a page; a missing one gives 0. The 32-bit forms go
 * byte by byte, so they may be unaligned or span two pages.
 */
#include "sim/common/BoardRam.h"

const BoardRam::Page* BoardRam::Find(std::uint32_t address) const {
    std::uint32_t number = address / kPageSize;
    if (lastPage_ && lastPageNumber_ == number)
        return lastPage_;
    auto page = pages_.find(number);
    if (page == pages_.end())
        return nullptr;
    // A miss is not remembered, so a page created by a later write is found by the next read.
    lastPage_ = &page->second;
    lastPageNumber_ = number;
    return lastPage_;
}

void BoardRam::Write(std::uint32_t address, std::uint8_t value) {
    auto [page, added] = pages_.try_emplace(address / kPageSize);
    if (added)
        page->second.fill(0);
    page->second[address % kPageSize] = value;
}

std::uint8_t BoardRam::Read(std::uint32_t address) const {
    const Page* page = Find(address);
    return page ? (*page)[address % kPageSize] : 0;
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
