#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

// The board's RAM (and register space) as a sparse 32-bit address space; unwritten bytes read 0.
class BoardRam {
  public:
    void Write(std::uint32_t address, std::uint8_t value);
    std::uint8_t Read(std::uint32_t address) const;
    // Little-endian, as the board's bus.
    void Write32(std::uint32_t address, std::uint32_t value);
    std::uint32_t Read32(std::uint32_t address) const;

  private:
    static constexpr std::uint32_t kPageSize = 4096;
    using Page = std::array<std::uint8_t, kPageSize>;
    // The page holding the address, or null when it was never written; the last one found is
    // kept for the next read, since the core's fetches stay within a page for long runs (the
    // map's nodes never move).
    const Page* Find(std::uint32_t address) const;

    std::unordered_map<std::uint32_t, Page> pages_;
    mutable const Page* lastPage_ = nullptr;
    mutable std::uint32_t lastPageNumber_ = 0;
};
