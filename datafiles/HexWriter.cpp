#include "datafiles/CFlashProgrammerHexFile.h"
#include "datafiles/HexDigits.h"

namespace {

constexpr std::size_t kBytesPerLine = 32;

} // namespace

bool CFlashProgrammerHexFile::WriteData(std::uint8_t byteCount, std::uint32_t startAddress,
                                        const std::uint8_t* bytes) {
    std::uint32_t address = startAddress;
    std::size_t remaining = byteCount;
    while (remaining > 0) {
        std::uint32_t upper = address >> 16;
        // The last upper half is kept across calls, so consecutive runs with the same upper half
        // share one address record.
        if (upper != lastUpperAddressWritten_) {
            if (!WriteLinearAddress(static_cast<std::uint16_t>(upper)))
                return false;
            lastUpperAddressWritten_ = upper;
        }
        // A run of 70 bytes becomes lines of 32, 32 and 6.
        std::size_t count = remaining < kBytesPerLine ? remaining : kBytesPerLine;
        if (!WriteRecordLine(0x00, static_cast<std::uint16_t>(address), bytes, count))
            return false;
        address += static_cast<std::uint32_t>(count);
        bytes += count;
        remaining -= count;
    }
    return true;
}

bool CFlashProgrammerHexFile::WriteEnd() {
    return WriteRecordLine(0x01, 0, nullptr, 0);
}

bool CFlashProgrammerHexFile::WriteLinearAddress(std::uint16_t upper) {
    const std::uint8_t value[2] = {static_cast<std::uint8_t>(upper >> 8),
                                   static_cast<std::uint8_t>(upper)};
    return WriteRecordLine(0x04, 0, value, 2);
}

// Colon, count, offset, type, data and checksum in upper-case hex digits, then CR LF.
bool CFlashProgrammerHexFile::WriteRecordLine(std::uint8_t type, std::uint16_t offset,
                                              const std::uint8_t* bytes, std::size_t count) {
    if (!writer_)
        return false;
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(count),
                                    static_cast<std::uint8_t>(offset >> 8),
                                    static_cast<std::uint8_t>(offset), type};
    char* out = lineBuffer_;
    *out++ = ':';
    unsigned sum = 0;
    auto put = [&](std::uint8_t byte) {
        hexdigits::EncodeByte(byte, out);
        out += 2;
        sum += byte;
    };
    for (std::uint8_t byte : header)
        put(byte);
    for (std::size_t i = 0; i < count; ++i)
        put(bytes[i]);
    // Makes the bytes of the line add up to 0 modulo 256: the end record sums to 1 and gets FF. A
    // sum of 0 gives 0x100, which the cast cuts to 0.
    put(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    *out++ = '\r';
    *out++ = '\n';
    return writer_->Write(lineBuffer_, static_cast<std::size_t>(out - lineBuffer_));
}
