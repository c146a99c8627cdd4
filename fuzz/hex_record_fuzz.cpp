// Reads arbitrary bytes record by record, as verify does.
#include "datafiles/CFlashProgrammerHexFile.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFlashProgrammerHexFile file;
    if (!file.OpenText(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    std::uint8_t record[CFlashProgrammerHexFile::kMaxRecordBytes];
    std::uint8_t count = 0;
    std::uint32_t address = 0;
    HexRecordResult result = HEX_RECORD_OK;
    // A checksum error does not end the loop, so the records behind a damaged one are read too;
    // any other result, the end of the file included, stops it.
    while (result == HEX_RECORD_OK || result == HEX_CHECKSUM_ERROR)
        result = file.ReadRecord(record, count, address);
    return 0;
}
