// Reads arbitrary bytes record by record, as verify does.
#include "CFlashProgrammerHexFile.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = WriteFuzzInput("fuzz_hex_record", data, size);
    CFlashProgrammerHexFile file;
    if (path.empty() || !file.Open(path, "rb"))
        return 0;
    std::uint8_t record[CFlashProgrammerHexFile::kMaxRecordBytes];
    std::uint8_t count = 0;
    std::uint32_t address = 0;
    HexRecordResult result = HEX_RECORD_OK;
    while (result == HEX_RECORD_OK || result == HEX_CHECKSUM_ERROR)
        result = file.ReadRecord(record, count, address);
    file.Close();
    std::remove(path.c_str());
    return 0;
}
