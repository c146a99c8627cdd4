// Feeds arbitrary bytes as a .bts script through the reader and one output form.
#include "transform/TransformScript.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view script(reinterpret_cast<const char*>(data), size);
    // The form and the options come from the last byte (which stays part of the script), so
    // each input is formatted once and libFuzzer still reaches every combination.
    unsigned choice = size == 0 ? 0 : data[size - 1];
    TransformOptions options{static_cast<OutputForm>(choice % 4), (choice & 4) != 0,
                             (choice & 8) != 0, "fuzz.bts"};
    std::string output;
    TransformScriptBytes(script, options, output);
    return 0;
}
