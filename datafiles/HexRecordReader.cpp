#include "datafiles/CFlashProgrammerHexFile.h"
#include "datafiles/HexDigits.h"

namespace {

constexpr std::size_t kDataStart = 9;

} // namespace

HexRecordResult CFlashProgrammerHexFile::ReadRecord(std::span<std::uint8_t, kMaxRecordBytes> data,
                                                    std::uint8_t& byteCount,
                                                    std::uint32_t& address) {
    byteCount = 0;
    std::size_t length = 0;
    if (!ReadLine(length) || lineBuffer_[0] != ':')
        return HEX_FORMAT_ERROR;
    return DecodeRecord(length, data, byteCount, address);
}

// Reads up to and including the LF; length excludes the LF and a CR before it, which play no
// part in the record.
bool CFlashProgrammerHexFile::ReadLine(std::size_t& length) {
    if (!file_)
        return false;
    for (std::size_t stored = 0; stored < kMaxLineLength; ++stored) {
        int c = std::getc(file_);
        if (c == EOF)
            return false;
        lineBuffer_[stored] = static_cast<char>(c);
        if (c == '\n') {
            length = stored > 0 && lineBuffer_[stored - 1] == '\r' ? stored - 1 : stored;
            return true;
        }
    }
    return false;
}

// Every character decoded must lie within the line, so that nothing of an earlier, longer line
// left in the buffer is taken for part of this one.
HexRecordResult CFlashProgrammerHexFile::DecodeRecord(std::size_t length,
                                                      std::span<std::uint8_t, kMaxRecordBytes> data,
                                                      std::uint8_t& byteCount,
                                                      std::uint32_t& address) {
    if (length < kDataStart)
        return HEX_FORMAT_ERROR;
    const char* line = lineBuffer_;
    std::uint8_t count = hexdigits::DecodeByte(line + 1);
    std::uint16_t offset = hexdigits::DecodeWord(line + 3);
    std::uint8_t type = hexdigits::DecodeByte(line + 7);
    unsigned sum = count + (offset >> 8) + (offset & 0xFF) + type;
    std::size_t checksumAt = kDataStart;

    switch (type) {
    case 0x00:
        checksumAt = kDataStart + 2 * std::size_t{count};
        if (checksumAt + 2 > length)
            return HEX_FORMAT_ERROR;
        for (std::size_t i = 0; i < count; ++i) {
            data[i] = hexdigits::DecodeByte(line + kDataStart + 2 * i);
            sum += data[i];
        }
        byteCount = count;
        break;
    case 0x01:
        return HEX_END_OF_FILE;
    case 0x02:
    case 0x04: {
        checksumAt = kDataStart + 4;
        if (checksumAt + 2 > length)
            return HEX_FORMAT_ERROR;
        std::uint16_t base = hexdigits::DecodeWord(line + kDataStart);
        sum += (base >> 8) + (base & 0xFF);
        (type == 0x02 ? segmentBase_ : linearBase_) = base;
        break;
    }
    case 0x03:
    case 0x05:
        // Start addresses carry nothing for the image: checked, then passed over.
        checksumAt = kDataStart + 2 * std::size_t{count};
        if (checksumAt + 2 > length)
            return HEX_FORMAT_ERROR;
        for (std::size_t i = 0; i < count; ++i)
            sum += hexdigits::DecodeByte(line + kDataStart + 2 * i);
        break;
    default:
        return HEX_FORMAT_ERROR;
    }
    sum += hexdigits::DecodeByte(line + checksumAt);
    address = (linearBase_ << 16) + (segmentBase_ << 4) + offset;
    return (sum & 0xFF) == 0 ? HEX_RECORD_OK : HEX_CHECKSUM_ERROR;
}
