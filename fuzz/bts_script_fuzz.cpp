// Feeds arbitrary bytes as a .bts script through the reader and every output form.
#include "TransformScript.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = "/tmp/fuzz_bts_script." + std::to_string(getpid()) + ".bts";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (int form = 0; form < 4; ++form) {
        TransformOptions options{static_cast<OutputForm>(form), form % 2 == 0, true, path};
        std::string output;
        TransformScript(options, output);
    }
    std::remove(path.c_str());
    return 0;
}
