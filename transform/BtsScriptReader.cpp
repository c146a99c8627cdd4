#include "transform/BtsScriptReader.h"

#include "common/FailureText.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <sys/stat.h>

namespace {

constexpr std::uint8_t kMagic[4] = {'B', 'T', 'S', 'B'};

std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    // The top byte is widened to unsigned before its shift, since 0x80 << 24 does not fit an int.
    // Bytes 01 02 00 00 give 0x0201, which is 513.
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint16_t LittleEndian16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

} // namespace

bool BtsScriptReader::Open(const std::string& path, std::uint32_t* headerValue) {
    Restart();
    if (path.empty()) {
        openFailure_ = "no script chosen";
        return false;
    }
    file_ = std::fopen(path.c_str(), "rb");
    struct stat info {};
    if (file_ && fstat(fileno(file_), &info) == 0)
        size_ = static_cast<std::size_t>(info.st_size);
    return ReadHeader(path, headerValue);
}

bool BtsScriptReader::Open(std::string_view bytes, const std::string& name,
                           std::uint32_t* headerValue) {
    Restart();
    // Read only: the stream never writes into the bytes.
    static char nothing = '\0';
    file_ = fmemopen(bytes.empty() ? &nothing : const_cast<char*>(bytes.data()), bytes.size(), "r");
    size_ = bytes.size();
    return ReadHeader(name, headerValue);
}

bool BtsScriptReader::ReadHeader(const std::string& name, std::uint32_t* headerValue) {
    if (!file_) {
        openFailure_ = FileFailure("read", name, errno);
        return false;
    }
    std::uint8_t* header = header_;
    std::size_t got = std::fread(header, 1, kHeaderSize, file_);
    if (got != kHeaderSize && std::ferror(file_))
        openFailure_ = FileFailure("read", name, errno);
    else if (got != kHeaderSize)
        openFailure_ = name + ": shorter than a script's 32-byte header";
    else if (!std::equal(std::begin(kMagic), std::end(kMagic), header))
        openFailure_ = name + ": not a Bluetooth script (it does not start with \"BTSB\")";
    if (!openFailure_.empty()) {
        Close();
        return false;
    }
    if (headerValue)
        *headerValue = LittleEndian32(header + 4);
    recordOffset_ = nextOffset_ = kHeaderSize;
    return true;
}

std::size_t BtsScriptReader::StopWith(Stop stop) {
    stop_ = stop;
    return 0;
}

std::size_t BtsScriptReader::Next(std::uint8_t* buffer, std::size_t capacity, std::uint16_t& type) {
    if (!file_)
        return StopWith(Stop::End);
    // On success nextOffset_ moves past the 4-byte head and the payload: a first record at 32 with
    // 5 payload bytes puts the next at 41. On a stop it stays put.
    recordOffset_ = nextOffset_;
    std::uint8_t head[4];
    std::size_t got = std::fread(head, 1, sizeof head, file_);
    // No bytes at all means a clean end between records; 1 to 3 bytes mean a head cut short.
    if (got != sizeof head)
        return StopWith(got == 0 ? Stop::End : Stop::Truncated);
    std::size_t length = LittleEndian16(head + 2);
    // Tested before the payload is read, so that a length from the script cannot overrun the
    // buffer.
    if (length > capacity)
        return StopWith(Stop::TooLong);
    if (std::fread(buffer, 1, length, file_) != length)
        return StopWith(Stop::Truncated);
    // A return of 0 already means stop, so a record without payload ends the reading with its own
    // reason.
    if (length == 0)
        return StopWith(Stop::Empty);
    nextOffset_ += sizeof head + length;
    type = LittleEndian16(head);
    return length;
}

bool BtsScriptReader::Rewind() {
    if (!file_)
        return false;
    stop_ = Stop::None;
    recordOffset_ = nextOffset_ = kHeaderSize;
    if (std::fseek(file_, kHeaderSize, SEEK_SET) == 0)
        return true;
    std::string bytes(reinterpret_cast<const char*>(header_), kHeaderSize);
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
        bytes.append(chunk, got);
    if (std::ferror(file_))
        return false;
    std::fclose(file_);
    buffered_ = std::move(bytes);
    size_ = buffered_.size();
    file_ = fmemopen(buffered_.data(), buffered_.size(), "r");
    return file_ && std::fseek(file_, kHeaderSize, SEEK_SET) == 0;
}

void BtsScriptReader::Close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    size_ = 0;
    buffered_.clear();
}

void BtsScriptReader::Restart() {
    Close();
    openFailure_.clear();
    stop_ = Stop::None;
}
