// Loads arbitrary bytes as an image (line-end conversion included) and cuts all its blocks, as
// program, load and the boot-loader upload do.
#include "datafiles/CFlashProgrammerHexFile.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFlashProgrammerHexFile file;
    if (!file.OpenText(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    std::size_t loaded = 0;
    bool ok = file.LoadImage(loaded);
    file.Close();
    if (!ok)
        return 0;
    bool firstCall = true, done = false;
    std::size_t position = 0;
    std::uint8_t block[CFlashProgrammerHexFile::kMaxBlockLength];
    std::uint16_t length = 0;
    std::uint32_t address = 0;
    while (CFlashProgrammerHexFile::NextBlock(firstCall, position, done, block, length, address) &&
           !done && length > 0)
        continue;
    return 0;
}
