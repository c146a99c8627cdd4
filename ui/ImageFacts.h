#pragma once

#include <cstdint>
#include <string>

// The HEX file a production run gives every board, read once at the start: each board's run
// reads the same copy, also when the file is a pipe or is rewritten meanwhile.
struct ImageFacts {
    std::string name;     // as named on the command line
    std::string copyPath; // the copy the boards read
    std::uint64_t fileSize = 0;
    std::uint32_t crc32 = 0;     // of the file's bytes
    std::uint64_t dataBytes = 0; // the bytes its data records carry
    std::string text;
};

// Copies the file into folder; false with the reason in error.
bool ReadImageOnce(const std::string& name, const std::string& folder, ImageFacts& facts,
                   std::string& error);
