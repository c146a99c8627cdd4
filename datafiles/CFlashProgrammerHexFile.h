#pragma once

#include "common/SafeFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

enum HexRecordResult {
    HEX_RECORD_OK = 6,
    HEX_CHECKSUM_ERROR = 0x50,
    HEX_FORMAT_ERROR = 0x70,
    HEX_END_OF_FILE = 0x90,
};

// An Intel HEX file, worked with in one of three ways: record by record (ReadRecord, for
// verify), as a whole image cut into blocks of up to 200 bytes (LoadImage and NextBlock, for
// program, load and boot-loader upload), or written from memory read back (WriteData, WriteEnd).
class CFlashProgrammerHexFile {
  public:
    // A line read holds at most 100 characters, its LF included, so a data record carries at
    // most 44 bytes (43 with CR LF).
    static constexpr std::size_t kMaxLineLength = 100;
    static constexpr std::size_t kMaxRecordBytes = (kMaxLineLength - 12) / 2;
    static constexpr std::size_t kMaxBlockLength = 200;

    CFlashProgrammerHexFile() = default;
    CFlashProgrammerHexFile(const CFlashProgrammerHexFile&) = delete;
    CFlashProgrammerHexFile& operator=(const CFlashProgrammerHexFile&) = delete;
    // A file still open is closed; one still being written is dropped and the old file kept.
    virtual ~CFlashProgrammerHexFile();

    // Modes starting with "r" read the file; modes starting with "w" ("w+b") write it through a
    // temporary file that Close puts in place. A file already open is closed first.
    bool Open(const std::string& fileName, const std::string& mode);
    // Reads text already in memory as an opened file would be read; text must outlive the
    // reading.
    bool OpenText(std::string_view text);
    // True with no file open. For a written file, false when any write failed or the file could
    // not be put in place (the old file is then kept). The file counts as closed either way.
    bool Close();

    // Reads the next record line (at most 100 characters, LF included). byteCount is 0 for
    // every result but a data record; address is the record's full address. Start address
    // records (03, 05) read as HEX_RECORD_OK without data.
    HexRecordResult ReadRecord(std::span<std::uint8_t, kMaxRecordBytes> data,
                               std::uint8_t& byteCount, std::uint32_t& address);

    // Reads the rest of the file into HexImageBuffer (at most its capacity), each CR LF
    // becoming LF. byteCount is the number of bytes placed there. False on a read error.
    bool LoadImage(std::size_t& byteCount);
    // The last LoadImage filled HexImageBuffer with text still to come.
    bool ImageCutShort() const { return imageCutShort_; }
    // Hands out the next run of contiguous bytes (0 to 200) of the loaded image. Start with
    // firstCall set, done clear and readPosition 0; then pass back what the call left. False
    // on a format error, including a wrong checksum and reaching the end of the loaded text
    // before the end record. Start address records (03, 05) are passed over.
    // blockAddress is written only when blockLength is not 0.
    static bool NextBlock(bool& firstCall, std::size_t& readPosition, bool& done,
                          std::span<std::uint8_t, kMaxBlockLength> block,
                          std::uint16_t& blockLength, std::uint32_t& blockAddress);

    // Appends data records of up to 32 bytes, each preceded by an extended linear address
    // record when the upper half of the address changes. False at the first failing write.
    bool WriteData(std::uint8_t byteCount, std::uint32_t startAddress, const std::uint8_t* bytes);
    // Appends the end-of-file record.
    bool WriteEnd();

    // The errno of the last failure to open, load, write or close the file; 0 when none.
    int LastError() const { return writer_ && writer_->Error() ? writer_->Error() : lastError_; }

  private:
    bool ReadLine(std::size_t& length);
    HexRecordResult DecodeRecord(std::size_t length, std::span<std::uint8_t, kMaxRecordBytes> data,
                                 std::uint8_t& byteCount, std::uint32_t& address);
    bool WriteLinearAddress(std::uint16_t upper);
    bool WriteRecordLine(std::uint8_t type, std::uint16_t offset, const std::uint8_t* bytes,
                         std::size_t count);

    std::uint32_t segmentBase_ = 0;
    std::uint32_t linearBase_ = 0;
    std::FILE* file_ = nullptr;
    std::unique_ptr<SafeFileWriter> writer_;
    char lineBuffer_[kMaxLineLength + 1] = {};
    std::uint32_t lastUpperAddressWritten_ = 0;
    int lastError_ = 0;
    bool imageCutShort_ = false;
};
