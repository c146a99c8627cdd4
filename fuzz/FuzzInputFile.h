#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The parsers read files, so each input is written to a file of this process first.
inline std::string WriteFuzzInput(const char* name, const std::uint8_t* data, std::size_t size) {
    std::string path = "/tmp/" + std::string(name) + "." + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return {};
    if (size != 0) // an empty input may come without a buffer
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}
