#include "datafiles/CFlashProgrammerHexFile.h"
#include "datafiles/HexDigits.h"
#include "datafiles/HexImageBuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <emmintrin.h>
#include <optional>

namespace {

enum Phase : std::uint8_t { kAtRecord = 1, kInData = 2, kAtLineEnd = 3 };

// Carried from one NextBlock call to the next; one per process, like the image it walks.
struct BlockReaderState {
    std::uint32_t runningAddress;
    std::uint16_t recordLength;
    std::uint16_t bytesTaken;
    std::uint8_t phase;
};

BlockReaderState blockReaderState;

// Offsets within a record line, from its colon.
constexpr std::size_t kLengthDigits = 1;
constexpr std::size_t kOffsetDigits = 3;
constexpr std::size_t kTypeDigits = 7;
constexpr std::size_t kDataDigits = 9;
// Past the four value digits, the checksum and the LF of an extended linear address record.
constexpr std::size_t kLinearAddressLine = kDataDigits + 4 + 2 + 1;

// Appends source[0, count) to the image text at `length`, each CR LF becoming LF, and returns
// the new length. A CR that ended the previous chunk pairs with an LF that starts this one. Runs
// without a CR are copied sixteen bytes at a time; source and text never overlap, so a copy
// that goes past a CR writes only bytes that the following steps overwrite.
std::size_t AppendDroppingCarriageReturns(const char* source, std::size_t count, char* text,
                                          std::size_t length) {
    constexpr std::size_t kChunk = 16;
    std::size_t in = 0;
    if (length > 0 && count > 0 && text[length - 1] == '\r' && source[0] == '\n') {
        text[length - 1] = '\n';
        in = 1;
    }
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    while (in < count) {
        if (in + kChunk <= count && length + kChunk <= HexImageText::kCapacity) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text + length), chunk);
            auto mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriageReturns)));
            std::size_t plain = mask ? static_cast<std::size_t>(std::countr_zero(mask)) : kChunk;
            in += plain;
            length += plain;
            if (plain == kChunk)
                continue;
        }
        bool pair = source[in] == '\r' && in + 1 < count && source[in + 1] == '\n';
        text[length++] = pair ? '\n' : source[in];
        in += pair ? 2 : 1;
    }
    return length;
}

// Text mode on Windows drops the CR of each CR LF; Linux reads bytes as they are, so the
// conversion is done here. The file is read in chunks no larger than the room left, so the
// converted text always fits the buffer.
bool ReadConvertingLineEnds(std::FILE* file, std::size_t& length) {
    static char chunk[1 << 16];
    char* text = HexImageBuffer.text;
    constexpr std::size_t capacity = HexImageText::kCapacity;
    length = 0;
    while (length < capacity) {
        std::size_t got = std::fread(chunk, 1, std::min(sizeof chunk, capacity - length), file);
        if (got == 0)
            break;
        length = AppendDroppingCarriageReturns(chunk, got, text, length);
    }
    if (length == capacity && text[length - 1] == '\r') {
        int next = std::getc(file);
        if (next == '\n')
            text[length - 1] = '\n';
        else if (next != EOF)
            std::ungetc(next, file);
    }
    return !std::ferror(file);
}

// Reading stops at the loaded length: text beyond it is an earlier file's, or not there.
bool Available(std::size_t position, std::size_t count) {
    return position <= HexImageBuffer.loadedLength &&
           count <= HexImageBuffer.loadedLength - position;
}

const char* At(std::size_t position) {
    return HexImageBuffer.text + position;
}

} // namespace

bool CFlashProgrammerHexFile::LoadImage(std::size_t& byteCount) {
    byteCount = 0;
    if (!file_ || !AllocateHexImageBuffer())
        return false;
    bool ok = ReadConvertingLineEnds(file_, byteCount);
    if (!ok)
        lastError_ = errno;
    HexImageBuffer.loadedLength = byteCount;
    imageCutShort_ = false;
    if (ok && byteCount == HexImageText::kCapacity) {
        int next = std::getc(file_);
        imageCutShort_ = next != EOF;
        if (imageCutShort_)
            std::ungetc(next, file_);
    }
    return ok;
}

namespace {

enum class Step { kGoOn, kReturnTrue, kReturnFalse };

struct BlockOut {
    std::span<std::uint8_t, CFlashProgrammerHexFile::kMaxBlockLength> block;
    std::uint16_t& length;
    std::uint32_t& address;
};

std::uint32_t WithOffset(std::uint32_t address, std::uint16_t offset) {
    return (address & 0xFFFF0000u) | offset;
}

// A data record without bytes adds nothing and is passed over. position is at its checksum;
// true when its LF follows.
bool EmptyRecordEnds(std::size_t position) {
    return Available(position, 3) && *At(position + 2) == '\n';
}

// A record line from its colon: the four header bytes, byteCount bytes and the checksum add up
// to 0 modulo 256. False too when the line is cut short by the end of the loaded text.
bool ChecksumAgrees(std::size_t colon, std::size_t byteCount) {
    std::size_t digits = 2 * (4 + byteCount + 1);
    if (!Available(colon, 1 + digits))
        return false;
    const char* bytes = At(colon + 1);
    unsigned sum = 0;
    for (std::size_t i = 0; i < digits; i += 2)
        sum += hexdigits::DecodeByte(bytes + i);
    return (sum & 0xFF) == 0;
}

// Start address records (03, 05) carry no data for the image. Gives the position of the LF that
// ends the record at colon, or nothing when it is not a complete, correct record.
std::optional<std::size_t> PassOverStartAddress(std::size_t colon) {
    std::size_t byteCount = hexdigits::DecodeByte(At(colon + kLengthDigits));
    std::size_t lineEnd = colon + kDataDigits + 2 * byteCount + 2;
    if (!ChecksumAgrees(colon, byteCount) || !Available(lineEnd, 1) || *At(lineEnd) != '\n')
        return std::nullopt;
    return lineEnd;
}

bool IsStartAddress(std::uint8_t type) {
    return type == 0x03 || type == 0x05;
}

Step AtRecord(std::size_t& position, bool& done) {
    BlockReaderState& state = blockReaderState;
    if (!Available(position, kDataDigits) || *At(position) != ':')
        return Step::kReturnFalse;
    const char* line = At(position);
    std::uint8_t type = hexdigits::DecodeByte(line + kTypeDigits);
    if (type == 0x01) {
        done = true;
        return Step::kReturnTrue;
    }
    if (IsStartAddress(type)) {
        std::optional<std::size_t> lineEnd = PassOverStartAddress(position);
        if (!lineEnd)
            return Step::kReturnFalse;
        position = *lineEnd + 1;
        return Step::kGoOn;
    }
    if (type == 0x04) {
        if (!ChecksumAgrees(position, 2))
            return Step::kReturnFalse;
        state.runningAddress = static_cast<std::uint32_t>(hexdigits::DecodeWord(line + kDataDigits))
                                   << 16 |
                               (state.runningAddress & 0xFFFF);
        position += kLinearAddressLine;
        return Step::kGoOn;
    }
    if (type != 0x00)
        return Step::kReturnFalse;
    std::uint8_t recordLength = hexdigits::DecodeByte(line + kLengthDigits);
    if (!ChecksumAgrees(position, recordLength))
        return Step::kReturnFalse;
    position += kDataDigits;
    state.recordLength = recordLength;
    if (state.recordLength == 0) {
        if (!EmptyRecordEnds(position))
            return Step::kReturnFalse;
        position += 3;
        return Step::kGoOn;
    }
    state.runningAddress =
        WithOffset(state.runningAddress, hexdigits::DecodeWord(line + kOffsetDigits));
    state.phase = kInData;
    return Step::kGoOn;
}

// Hex digit values, with kLineEnd for the LF that must not appear among a record's data digits.
constexpr std::uint8_t kLineEnd = 0x80;
constexpr std::array<std::uint8_t, 256> kDigitOrLineEnd = [] {
    std::array<std::uint8_t, 256> values = hexdigits::kValues;
    values['\n'] = kLineEnd;
    return values;
}();

// Decodes up to count bytes from pairs of digits and returns how many came before a LF. The
// check for the LF is folded into one test after the loop, which keeps the loop short.
std::size_t DecodeDataDigits(const char* digits, std::size_t count, std::uint8_t* bytes) {
    unsigned seen = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t high = kDigitOrLineEnd[static_cast<unsigned char>(digits[2 * i])];
        std::uint8_t low = kDigitOrLineEnd[static_cast<unsigned char>(digits[2 * i + 1])];
        seen |= high | low;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (!(seen & kLineEnd))
        return count;
    const void* lf = std::memchr(digits, '\n', 2 * count);
    return static_cast<std::size_t>(static_cast<const char*>(lf) - digits) / 2;
}

// Decodes as many bytes of the record as the block has room for. A record's bytes come from its
// own line: a byte count that runs past the LF is a format error there, before anything of the
// next line is taken for data.
Step InData(std::size_t& position, const BlockOut& out) {
    BlockReaderState& state = blockReaderState;
    std::size_t wanted =
        std::min<std::size_t>(state.recordLength - state.bytesTaken,
                              CFlashProgrammerHexFile::kMaxBlockLength - out.length);
    std::size_t digits =
        Available(position, 0) ? std::min(2 * wanted, HexImageBuffer.loadedLength - position) : 0;
    const char* start = At(position);
    std::size_t taken = DecodeDataDigits(start, digits / 2, out.block.data() + out.length);
    out.length = static_cast<std::uint16_t>(out.length + taken);
    state.bytesTaken = static_cast<std::uint16_t>(state.bytesTaken + taken);
    position += 2 * taken;
    if (taken < wanted)
        return Step::kReturnFalse;

    bool recordDone = state.bytesTaken == state.recordLength;
    if (out.length == CFlashProgrammerHexFile::kMaxBlockLength) {
        out.address = state.runningAddress;
        state.runningAddress += CFlashProgrammerHexFile::kMaxBlockLength;
        if (recordDone) {
            position += 3;
            state.bytesTaken = 0;
            state.phase = kAtRecord;
        }
        return Step::kReturnTrue;
    }
    position += 2;
    state.bytesTaken = 0;
    state.phase = kAtLineEnd;
    return Step::kGoOn;
}

// After a data record: the block goes on only into a data record that continues it exactly.
// The next line must start right after the LF.
Step AtLineEnd(std::size_t& position, bool& done, const BlockOut& out) {
    BlockReaderState& state = blockReaderState;
    if (!Available(position, 1 + kDataDigits) || *At(position) != '\n' || *At(position + 1) != ':')
        return Step::kReturnFalse;
    std::size_t colon = position + 1;
    const char* line = At(colon);
    std::uint8_t type = hexdigits::DecodeByte(line + kTypeDigits);
    if (IsStartAddress(type)) {
        std::optional<std::size_t> lineEnd = PassOverStartAddress(colon);
        if (!lineEnd)
            return Step::kReturnFalse;
        position = *lineEnd;
        return Step::kGoOn;
    }
    position = colon + kDataDigits;
    if (type == 0x00) {
        std::uint8_t length = hexdigits::DecodeByte(line + kLengthDigits);
        if (!ChecksumAgrees(colon, length))
            return Step::kReturnFalse;
        if (length == 0) {
            if (!EmptyRecordEnds(position))
                return Step::kReturnFalse;
            position += 2;
            return Step::kGoOn;
        }
        std::uint32_t next =
            WithOffset(state.runningAddress, hexdigits::DecodeWord(line + kOffsetDigits));
        if (next == state.runningAddress + out.length) {
            state.recordLength = length;
            state.phase = kInData;
            return Step::kGoOn;
        }
    }
    if (type == 0x00 || type == 0x01 || type == 0x04) {
        out.address = state.runningAddress;
        if (type == 0x01) {
            done = true;
        } else {
            position = colon;
            state.phase = kAtRecord;
        }
        return Step::kReturnTrue;
    }
    return Step::kReturnFalse;
}

} // namespace

bool CFlashProgrammerHexFile::NextBlock(bool& firstCall, std::size_t& readPosition, bool& done,
                                        std::span<std::uint8_t, kMaxBlockLength> block,
                                        std::uint16_t& blockLength, std::uint32_t& blockAddress) {
    BlockReaderState& state = blockReaderState;
    if (firstCall) {
        firstCall = false;
        state = BlockReaderState{0, 0, 0, kAtRecord};
        readPosition = 0;
    }
    blockLength = 0;
    if (done)
        return true;
    BlockOut out{block, blockLength, blockAddress};
    for (;;) {
        Step step = Step::kReturnFalse;
        switch (state.phase) {
        case kAtRecord:
            step = AtRecord(readPosition, done);
            break;
        case kInData:
            step = InData(readPosition, out);
            break;
        case kAtLineEnd:
            step = AtLineEnd(readPosition, done, out);
            break;
        }
        if (step != Step::kGoOn)
            return step == Step::kReturnTrue;
    }
}
