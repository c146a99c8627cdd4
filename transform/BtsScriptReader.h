#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Reads a binary Bluetooth script: a 32-byte header starting with "BTSB", then records of
// a 16-bit type, a 16-bit payload length (both little-endian) and the payload.
class BtsScriptReader {
  public:
    static constexpr std::size_t kHeaderSize = 32;
    static constexpr std::size_t kPayloadCapacity = 4096;
    static constexpr std::uint16_t kPacketRecord = 1;
    static constexpr std::uint16_t kRemarkRecord = 6;

    // Why the last Next returned 0.
    enum class Stop { None, End, Truncated, Empty, TooLong };

    BtsScriptReader() = default;
    BtsScriptReader(const BtsScriptReader&) = delete;
    BtsScriptReader& operator=(const BtsScriptReader&) = delete;
    ~BtsScriptReader() { Close(); }

    // Fails when the file cannot be opened, its header is short or its magic is wrong;
    // OpenFailure then says which, naming the file.
    bool Open(const std::string& path, std::uint32_t* headerValue = nullptr);
    // The same for a script already in memory, which must outlive the reading; name stands for
    // the file in OpenFailure.
    bool Open(std::string_view bytes, const std::string& name,
              std::uint32_t* headerValue = nullptr);
    const std::string& OpenFailure() const { return openFailure_; }
    // The payload length of the next record (0 at the end, on a truncated record, on one
    // longer than the capacity and on one of length 0), with its type.
    std::size_t Next(std::uint8_t* buffer, std::size_t capacity, std::uint16_t& type);
    // Back to the first record, for a second reading. A stream that cannot seek (a pipe) is
    // read into memory from where it is, so rewind it once before its first record too;
    // false when that fails.
    bool Rewind();
    void Close();
    // The file's size in bytes, header included (0 when closed).
    std::size_t FileSize() const { return size_; }
    Stop Stopped() const { return stop_; }
    // The file offset of the record that the last Next read or stopped at.
    std::size_t RecordOffset() const { return recordOffset_; }

  private:
    bool ReadHeader(const std::string& name, std::uint32_t* headerValue);
    // Closes and forgets how the last script ended.
    void Restart();
    std::size_t StopWith(Stop stop);

    std::FILE* file_ = nullptr;
    std::uint8_t header_[kHeaderSize] = {};
    std::string buffered_; // a stream that could not seek, once rewound
    std::size_t size_ = 0;
    std::string openFailure_;
    Stop stop_ = Stop::None;
    std::size_t recordOffset_ = 0;
    std::size_t nextOffset_ = 0;
};
