#include "CFlashProgrammerHexFile.h"
#include "HexDigits.h"
#include "HexImageBuffer.h"

#include <cstring>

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

// Turns each CR LF of text[from, to) into LF in place and returns the new end. A CR just before
// `from`, left by an earlier chunk, pairs with an LF at `from`.
std::size_t DropCarriageReturns(char* text, std::size_t from, std::size_t to) {
    const char* firstCr = static_cast<const char*>(std::memchr(text + from, '\r', to - from));
    bool pendingCr = from > 0 && text[from - 1] == '\r';
    if (!firstCr && !(pendingCr && to > from && text[from] == '\n'))
        return to;
    std::size_t out = from;
    for (std::size_t in = from; in < to; ++in) {
        if (text[in] == '\n' && out > 0 && text[out - 1] == '\r')
            text[out - 1] = '\n';
        else
            text[out++] = text[in];
    }
    return out;
}

// Text mode on Windows drops the CR of each CR LF; Linux reads bytes as they are, so the
// conversion is done here, keeping the loaded length within the buffer's capacity.
bool ReadConvertingLineEnds(std::FILE* file, std::size_t& length) {
    char* text = HexImageBuffer.text;
    constexpr std::size_t capacity = HexImageText::kCapacity;
    length = 0;
    while (length < capacity) {
        std::size_t got = std::fread(text + length, 1, capacity - length, file);
        if (got == 0)
            break;
        length = DropCarriageReturns(text, length, length + got);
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
    if (!file_)
        return false;
    bool ok = ReadConvertingLineEnds(file_, byteCount);
    HexImageBuffer.loadedLength = byteCount;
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
    if (type == 0x04) {
        if (!Available(position, kDataDigits + 4))
            return Step::kReturnFalse;
        state.runningAddress = static_cast<std::uint32_t>(hexdigits::DecodeWord(line + kDataDigits))
                                   << 16 |
                               (state.runningAddress & 0xFFFF);
        position += kLinearAddressLine;
        return Step::kGoOn;
    }
    if (type != 0x00)
        return Step::kReturnFalse;
    position += kDataDigits;
    state.recordLength = hexdigits::DecodeByte(line + kLengthDigits);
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

// A record's bytes come from its own line: a byte count that runs past the LF is a format error
// there, before anything of the next line is taken for data.
Step InData(std::size_t& position, const BlockOut& out) {
    BlockReaderState& state = blockReaderState;
    if (!Available(position, 2))
        return Step::kReturnFalse;
    const char* digits = At(position);
    if (digits[0] == '\n' || digits[1] == '\n')
        return Step::kReturnFalse;
    out.block[out.length++] = hexdigits::DecodeByte(digits);
    position += 2;
    ++state.bytesTaken;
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
    if (recordDone) {
        position += 2;
        state.bytesTaken = 0;
        state.phase = kAtLineEnd;
    }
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
    position = colon + kDataDigits;
    if (type == 0x00) {
        std::uint8_t length = hexdigits::DecodeByte(line + kLengthDigits);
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
