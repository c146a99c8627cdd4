#pragma once

#include <cstddef>

// The process-wide text of the HEX file most recently read by LoadImage. It is large, so it
// lives for the whole process instead of being allocated per image; only one image is decoded
// at a time, on the engine's worker thread.
struct HexImageText {
    static constexpr std::size_t kCapacity = 10'000'000;

    char text[kCapacity];
    // The number of bytes the last LoadImage placed in text; decoding never goes beyond it.
    std::size_t loadedLength;
};

extern HexImageText HexImageBuffer;
