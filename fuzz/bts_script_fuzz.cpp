// Feeds arbitrary bytes as a .bts script through the reader and every output form.
#include "TransformScript.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    for (int form = 0; form < 4; ++form) {
        TransformOptions options{static_cast<OutputForm>(form), form % 2 == 0, true, "fuzz.bts"};
        std::string output;
        TransformScriptBytes(script, options, output);
    }
    return 0;
}
