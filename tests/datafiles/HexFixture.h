#pragma once

#include "datafiles/CFlashProgrammerHexFile.h"

#include <cstdint>
#include <string>
#include <vector>

struct HexBlock {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;

    bool operator==(const HexBlock&) const = default;
};

// What the image reader made of a file: every block handed out, and how the walk ended.
struct BlockWalk {
    bool loaded = false;
    std::size_t byteCount = 0;
    bool lastResult = false;
    bool done = false;
    std::size_t readPosition = 0;
    std::vector<HexBlock> blocks;

    bool operator==(const BlockWalk&) const = default;
};

// Open "r", LoadImage, Close, then NextBlock until the done flag, a false result or an empty
// block without the done flag (which the engine takes for a read error).
BlockWalk WalkBlocks(const std::string& path);
// The same for a file already open for reading.
BlockWalk WalkBlocks(CFlashProgrammerHexFile& file);

// What the record reader made of a file: every result up to the first that is not
// HEX_RECORD_OK, and the data records among them.
struct RecordWalk {
    HexRecordResult lastResult = HEX_FORMAT_ERROR;
    std::size_t okCount = 0;
    std::vector<HexBlock> dataRecords;

    bool operator==(const RecordWalk&) const = default;
};

RecordWalk WalkRecords(const std::string& path);
RecordWalk WalkRecords(CFlashProgrammerHexFile& file);

// Bytes laid out from the lowest address, gaps filled with 0 (as objcopy fills them), with a
// mark for each byte that some block or record gave.
struct FlatImage {
    std::uint32_t base = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<bool> given;
};

FlatImage Flatten(const std::vector<HexBlock>& pieces);

// One record line with a correct checksum, ended by lineEnd.
std::string Record(std::uint8_t type, std::uint16_t offset, const std::vector<std::uint8_t>& bytes,
                   const std::string& lineEnd = "\n");
// Data records of recordLength bytes (0x00, 0x01, ... by address) from offset for count bytes.
std::string DataRecords(std::uint16_t offset, std::size_t count, std::size_t recordLength);
std::string LinearAddressRecord(std::uint16_t upper);
inline const std::string kEndRecord = ":00000001FF\n";

// Runs a shell command; false when it fails.
bool RunCommand(const std::string& command);
