/*
 * Gives tests a folder that is removed with its object, and helpers that move whole files as raw
 * bytes. The file helpers report no errors: a file that cannot be opened reads as empty.
 */
#include "tests/common/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir(const std::string& prefix) {
    // mkdtemp replaces the six X in place, so pattern holds the real name afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code remove_all does not throw file system errors out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TakeStreamText(std::FILE* stream) {
    std::rewind(stream);
    std::string text;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, stream))
        text.append(chunk, n);
    std::fclose(stream);
    return text;
}
