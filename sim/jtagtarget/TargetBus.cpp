/*
 * Routes the core's accesses to the flash, to the byte store behind RAM and registers, or to an
 * abort. Both directions align the address down to the access size and try the flash first. Writes
 * are logged before the address is decoded, so aborted ones appear in the log too.
 */
#include "sim/jtagtarget/TargetBus.h"

bool TargetBus::Mapped(std::uint32_t aligned) const {
    return aligned < flash_.Size() || (aligned >= kRamBase && aligned - kRamBase < kRamSize) ||
           (aligned >= kRegisterBase && aligned < kRegisterEnd);
}

std::optional<std::uint32_t> TargetBus::Read(std::uint32_t address, unsigned size) {
    std::uint32_t aligned = address & ~(size - 1);
    if (aligned < flash_.Size())
        return ReadFlash(address, size);
    bool mapped = Mapped(aligned);
    if (!mapped && !mapAll_)
        return std::nullopt;
    std::uint32_t word = 0;
    // A byte at 0x00800002 lands in bits 16 to 23; an unmapped address skips the loop and reads 0.
    for (unsigned i = 0; mapped && i < size; ++i)
        word |= std::uint32_t{ram_.Read(aligned + i)} << (8 * ((aligned + i) & 3));
    return word;
}

std::uint32_t TargetBus::ReadFlash(std::uint32_t address, unsigned size) {
    // Even a byte read fetches a halfword: address 3 gives halfword 2 in bits 16 to 31.
    std::uint32_t first = address & ~1u & ~(size - 1);
    std::uint32_t word = std::uint32_t{flash_.ReadHalfword(first)} << (8 * (first & 2));
    if (size == 4)
        word |= std::uint32_t{flash_.ReadHalfword(first + 2)} << 16;
    return word;
}

bool TargetBus::Write(std::uint32_t address, unsigned size, std::uint32_t value) {
    address &= ~(size - 1);
    // Words skip the mask, since shifting a 32-bit value by 32 is undefined.
    if (size < 4)
        value &= (1u << (8 * size)) - 1;
    if (busLog_)
        std::fprintf(busLog_, "W%u 0x%08X 0x%0*X\n", 8 * size, address, 2 * size, value);
    if (address < flash_.Size()) {
        WriteFlash(address, size, value);
        return true;
    }
    if (!Mapped(address))
        return mapAll_;
    for (unsigned i = 0; i < size; ++i)
        ram_.Write(address + i, static_cast<std::uint8_t>(value >> (8 * i)));
    return true;
}

void TargetBus::WriteFlash(std::uint32_t address, unsigned size, std::uint32_t value) {
    if (size == 1) {
        // Only the chip on the addressed byte lane sees a byte write.
        unsigned lane = address & 1;
        // Byte 0x5A at an odd address becomes 0x5A00 with lane mask 2.
        flash_.WriteLanes(address & ~1u, static_cast<std::uint16_t>(value << (8 * lane)),
                          1u << lane);
        return;
    }
    flash_.WriteLanes(address, static_cast<std::uint16_t>(value), 3);
    if (size == 4)
        flash_.WriteLanes(address + 2, static_cast<std::uint16_t>(value >> 16), 3);
}
