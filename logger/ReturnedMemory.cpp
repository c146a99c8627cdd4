#include "logger/ReturnedMemory.h"

#include <malloc.h>

namespace {

// glibc's own starting value; setting it at all turns the raising off.
constexpr int MappedApartFromBytes = 128 << 10;

} // namespace

void KeepLargeBlocksReturnable() {
    mallopt(M_MMAP_THRESHOLD, MappedApartFromBytes);
}
