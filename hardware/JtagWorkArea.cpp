#include "hardware/JtagWorkArea.h"

#include "hardware/Arm7Checksum.h"
#include "hardware/Arm7FlashLoader.h"

std::uint32_t JtagWorkArea::ChecksumCode() const {
    return address + Arm7FlashLoader::NeededBytes();
}

std::uint32_t NeededJtagWorkAreaBytes() {
    return Arm7FlashLoader::NeededBytes() + Arm7Checksum::CodeBytes();
}
