#pragma once

#include "sim/common/FlashGeometry.h"

#include <cstdint>
#include <vector>

// What a chip answers in autoselect mode (manufacturer and device code; every sector reads
// unprotected) and in CFI query mode (its query table, one byte per chip address).
struct FlashIdentity {
    std::uint8_t manufacturer = 0;
    std::uint8_t device = 0;
    std::vector<std::uint8_t> cfi; // indexed by chip address; beyond it reads 0
};

// An x8-only AMD-style chip of the given geometry (its own sectors, not the bus's): the CFI
// query table at the x8-only offsets (10h "Q", 11h "R", …, answering 98h written to 55h),
// with the identification, timing and extended-table values of a Macronix MX29LV400C and the
// geometry fields of this chip.
FlashIdentity X8ChipIdentity(const FlashGeometry& chipGeometry);
