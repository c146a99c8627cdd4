#pragma once

#include <cstdint>

// RAM of the board that code run on the core may use: the flash loader with its buffer, then
// the checksum code.
struct JtagWorkArea {
    std::uint32_t address = 0;
    std::uint32_t size = 0;

    // Where the checksum code goes.
    std::uint32_t ChecksumCode() const;
};

// The smallest work area that holds both.
std::uint32_t NeededJtagWorkAreaBytes();
