#include "datafiles/HexImageBuffer.h"

#include <cstdint>
#include <sys/mman.h>

HexImageText HexImageBuffer;

namespace {

constexpr std::size_t kHugePage = 2u << 20;

} // namespace

// Anonymous memory comes zero-filled. Asking for huge pages, on a huge-page boundary, spares the
// thousands of page faults that reading a 10 MB file into fresh memory otherwise costs.
bool AllocateHexImageBuffer() {
    if (HexImageBuffer.text)
        return true;
    std::size_t size = HexImageText::kCapacity + kHugePage;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    auto aligned = (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
    HexImageBuffer.text = reinterpret_cast<char*>(aligned);
    madvise(HexImageBuffer.text, HexImageText::kCapacity, MADV_HUGEPAGE);
    return true;
}
