// Reads arbitrary bytes from a board as the engine reads its events, one after another.
#include "HciEventReader.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    HciByteReader read = [&](std::uint8_t* buffer, std::size_t count) {
        if (size - at < count)
            return false;
        std::copy_n(data + at, count, buffer);
        at += count;
        return true;
    };
    HciEventBytes event{};
    for (std::size_t before = ~at; at != before;) {
        before = at;
        ReadHciEvent(read, event);
    }
    return 0;
}
