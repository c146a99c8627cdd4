// Parses arbitrary bytes as the configuration file.
#include "CFlashProgrammerXmlHandler.h"
#include "FuzzInputFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path = WriteFuzzInput("fuzz_config_xml", data, size);
    if (path.empty())
        return 0;
    CFlashProgrammerXmlHandler handler;
    handler.LoadFile(path);
    std::remove(path.c_str());
    return 0;
}
