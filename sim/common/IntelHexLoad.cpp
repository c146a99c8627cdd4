/*
 * Reads a HEX file record by record and programs its bytes straight into the flash array, without
 * command cycles. Nothing is rolled back: when a record fails, the bytes programmed before it stay
 * in the flash.
 */
#include "sim/common/IntelHexLoad.h"

#include "datafiles/CFlashProgrammerHexFile.h"
#include "sim/common/NorFlash.h"

#include <array>

namespace {

// Programs one byte; erased flash reads 0xFF, so the other byte of the word is left as it is.
bool ProgramImageByte(NorFlash& flash, std::uint32_t address, std::uint8_t byte) {
    // The byte at an even address is the high half of its word: 0x12 at address 0 asks for 0x12FF,
    // then 0x34 at address 1 for 0xFF34, leaving 0x1234.
    std::uint32_t word = address & ~1u;
    std::uint16_t bits = address & 1 ? static_cast<std::uint16_t>(0xFF00 | byte)
                                     : static_cast<std::uint16_t>(byte << 8 | 0xFF);
    // The range test comes first because WordAt does not check its address. Masking with the
    // present word means ProgramWord is never asked to raise a bit, so a byte loaded twice ends as
    // the AND of both values.
    return word < flash.Size() && flash.ProgramWord(word, flash.WordAt(word) & bits);
}

} // namespace

bool LoadIntelHexIntoFlash(const std::string& path, NorFlash& flash, std::string& error) {
    CFlashProgrammerHexFile file;
    if (!file.Open(path, "rb")) {
        error = "cannot open " + path;
        return false;
    }
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxRecordBytes> data{};
    for (unsigned line = 1;; ++line) {
        std::uint8_t count = 0;
        std::uint32_t address = 0;
        HexRecordResult result = file.ReadRecord(data, count, address);
        // The only successful way out of the loop, so an empty record just moves on to the next
        // one.
        if (result == HEX_END_OF_FILE)
            return true;
        if (result != HEX_RECORD_OK) {
            error =
                path + ": line " + std::to_string(line) +
                (result == HEX_CHECKSUM_ERROR ? ": wrong checksum" : ": not an Intel HEX record");
            return false;
        }
        for (std::uint8_t i = 0; i < count; ++i) {
            if (!ProgramImageByte(flash, address + i, data[i])) {
                error = path + ": line " + std::to_string(line) + ": data beyond the flash";
                return false;
            }
        }
    }
}
