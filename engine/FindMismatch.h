#pragma once

#include <cstddef>
#include <cstdint>

// The first index below count where the two blocks differ, or -1.
int FindMismatch(const std::uint8_t* device, const std::uint8_t* file, std::size_t count);
