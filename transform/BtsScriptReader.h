#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
    const std::string& OpenFailure() const { return openFailure_; }
    // The payload length of the next record (0 at the end, on a truncated record, on one
    // longer than the capacity and on one of length 0), with its type.
    std::size_t Next(std::uint8_t* buffer, std::size_t capacity, std::uint16_t& type);
    void Close();
    // The file's size in bytes, header included (0 when closed).
    std::size_t FileSize() const;
    Stop Stopped() const { return stop_; }
    // The file offset of the record that the last Next read or stopped at.
    std::size_t RecordOffset() const { return recordOffset_; }

  private:
    std::size_t StopWith(Stop stop);

    std::FILE* file_ = nullptr;
    std::string openFailure_;
    Stop stop_ = Stop::None;
    std::size_t recordOffset_ = 0;
    std::size_t nextOffset_ = 0;
};
