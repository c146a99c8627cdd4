#include "BtsScriptReader.h"

#include <algorithm>
#include <iterator>
#include <sys/stat.h>

namespace {

constexpr std::uint8_t kMagic[4] = {'B', 'T', 'S', 'B'};

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

bool BtsScriptReader::Open(const std::string& path, std::uint32_t* headerValue) {
    Close();
    if (path.empty())
        return false;
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_)
        return false;
    std::uint8_t header[kHeaderSize];
    bool valid = std::fread(header, 1, kHeaderSize, file_) == kHeaderSize &&
                 std::equal(std::begin(kMagic), std::end(kMagic), header);
    if (!valid) {
        Close();
        return false;
    }
    if (headerValue)
        *headerValue = LittleEndian32(header + 4);
    return true;
}

std::size_t BtsScriptReader::Next(std::uint8_t* buffer, std::size_t capacity, std::uint16_t& type) {
    if (!file_)
        return 0;
    std::uint8_t head[4];
    if (std::fread(head, 1, sizeof head, file_) != sizeof head)
        return 0;
    std::size_t length = LittleEndian16(head + 2);
    if (length > capacity || std::fread(buffer, 1, length, file_) != length)
        return 0;
    type = LittleEndian16(head);
    return length;
}

std::size_t BtsScriptReader::FileSize() const {
    struct stat info {};
    if (!file_ || fstat(fileno(file_), &info) != 0)
        return 0;
    return static_cast<std::size_t>(info.st_size);
}

void BtsScriptReader::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}
