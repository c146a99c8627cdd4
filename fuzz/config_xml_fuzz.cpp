// Parses arbitrary bytes as the configuration file.
#include "datafiles/CFlashProgrammerXmlHandler.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFlashProgrammerXmlHandler handler;
    handler.LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz input");
    return 0;
}
