/*
 * Turns hex files into plain values that tests can compare, and builds hex text for them.
 * WalkBlocks goes through LoadImage and NextBlock, WalkRecords through ReadRecord, and Flatten
 * lays the pieces of either walk into one image. The record builders compute the checksum, so a
 * wrong one has to be written by hand.
 */
#include "tests/datafiles/HexFixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

BlockWalk WalkBlocks(const std::string& path) {
    CFlashProgrammerHexFile file;
    if (!file.Open(path, "r"))
        return {};
    return WalkBlocks(file);
}

BlockWalk WalkBlocks(CFlashProgrammerHexFile& file) {
    BlockWalk walk;
    walk.loaded = file.LoadImage(walk.byteCount);
    // NextBlock reads the loaded text, so the file is no longer needed.
    file.Close();
    bool firstCall = true;
    std::uint8_t block[CFlashProgrammerHexFile::kMaxBlockLength];
    for (;;) {
        std::uint16_t length = 0;
        std::uint32_t address = 0;
        walk.lastResult = CFlashProgrammerHexFile::NextBlock(firstCall, walk.readPosition,
                                                             walk.done, block, length, address);
        // Stored before the result is looked at, because a failing call can still deliver the
        // bytes before the bad record.
        if (length > 0)
            walk.blocks.push_back({address, std::vector<std::uint8_t>(block, block + length)});
        // A length of 0 also ends the walk, so a call that makes no progress cannot repeat for
        // ever.
        if (!walk.lastResult || walk.done || length == 0)
            return walk;
    }
}

RecordWalk WalkRecords(const std::string& path) {
    CFlashProgrammerHexFile file;
    if (!file.Open(path, "rb"))
        return {};
    return WalkRecords(file);
}

RecordWalk WalkRecords(CFlashProgrammerHexFile& file) {
    RecordWalk walk;
    std::uint8_t data[CFlashProgrammerHexFile::kMaxRecordBytes];
    for (;;) {
        std::uint8_t count = 0;
        std::uint32_t address = 0;
        walk.lastResult = file.ReadRecord(data, count, address);
        if (walk.lastResult != HEX_RECORD_OK)
            return walk;
        // Records without data bytes count here too, so okCount can exceed the number of
        // dataRecords.
        ++walk.okCount;
        if (count > 0)
            walk.dataRecords.push_back({address, std::vector<std::uint8_t>(data, data + count)});
    }
}

// Pieces may come in any order, and a later one overwrites an earlier one where they overlap. The
// given flags tell a real 0 from a gap: 16 bytes at 0 and 16 at 0x20 make 48 bytes, of which 16 to
// 31 are not given.
FlatImage Flatten(const std::vector<HexBlock>& pieces) {
    FlatImage image;
    if (pieces.empty())
        return image;
    std::uint32_t low = UINT32_MAX;
    std::uint32_t high = 0;
    for (const HexBlock& piece : pieces) {
        low = std::min(low, piece.address);
        high = std::max(high, piece.address + static_cast<std::uint32_t>(piece.bytes.size()));
    }
    image.base = low;
    image.bytes.assign(high - low, 0);
    image.given.assign(high - low, false);
    for (const HexBlock& piece : pieces) {
        std::size_t at = piece.address - low;
        std::copy(piece.bytes.begin(), piece.bytes.end(), image.bytes.begin() + at);
        std::fill_n(image.given.begin() + at, piece.bytes.size(), true);
    }
    return image;
}

std::string Record(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& bytes,
                   const std::string& lineEnd) {
    std::vector<std::uint8_t> all = {static_cast<std::uint8_t>(bytes.size()),
                                     static_cast<std::uint8_t>(offset >> 8),
                                     static_cast<std::uint8_t>(offset), type};
    all.insert(all.end(), bytes.begin(), bytes.end());
    unsigned sum = 0;
    for (std::uint8_t byte : all)
        sum += byte;
    // The negated sum makes all bytes add up to 0 modulo 256. Type 04 with bytes 00 01 sums to 7,
    // so the checksum is F9.
    all.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char digits[3];
    for (std::uint8_t byte : all) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        line += digits;
    }
    return line + lineEnd;
}

// The last record takes what is left: 250 bytes in sevens make 35 full records and one of 5.
std::string DataRecords(std::uint16_t offset, std::size_t count, std::size_t recordLength) {
    std::string text;
    for (std::size_t done = 0; done < count; done += recordLength) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = done; i < std::min(count, done + recordLength); ++i)
            bytes.push_back(static_cast<std::uint8_t>(offset + i));
        text += Record(0x00, static_cast<std::uint16_t>(offset + done), bytes);
    }
    return text;
}

// The value is the upper half of the addresses that follow: 1 puts offset 0 at 0x10000.
std::string LinearAddressRecord(std::uint16_t upper) {
    return Record(0x04, 0,
                  {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}

// True only for exit status 0; a shell that cannot start or find the command gives false.
bool RunCommand(const std::string& command) {
    return std::system(command.c_str()) == 0;
}
