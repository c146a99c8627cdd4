#pragma once

#include <cstddef>

// The process-wide text of the HEX file most recently read by LoadImage. It is large, so it is
// allocated once, on first use, and kept for the whole process; only one image is decoded at a
// time, on the engine's worker thread.
struct HexImageText {
    static constexpr std::size_t kCapacity = 10'000'000;

    // kCapacity bytes, zero-filled when allocated and never cleared between files; null until
    // the first LoadImage.
    char* text;
    // The number of bytes the last LoadImage placed in text; decoding never goes beyond it.
    std::size_t loadedLength;
};

extern HexImageText HexImageBuffer;

// Allocates HexImageBuffer's text the first time; false when there is no memory for it.
bool AllocateHexImageBuffer();
