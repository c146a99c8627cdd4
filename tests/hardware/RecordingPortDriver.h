#pragma once

#include "hardware/CTalvixPort.h"
#include "hardware/PortDriver.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// A port driver that records every request and plays the default cable: the loop-back wire
// from data bit 0x40 to status bit 0x40, and TDO (status bit 0x10 unless told otherwise) from
// a queue of bits.
class RecordingPortDriver : public PortDriver {
  public:
    enum class Kind { Map, Read, Write, Unmap, Block, BlockReading };
    struct Request {
        Kind kind;
        std::uint32_t index = 0;
        std::vector<std::uint8_t> bytes;
        std::size_t reads = 0;
    };

    std::uint32_t MapPorts(std::uint32_t base, std::uint32_t stride, std::uint32_t count) override;
    std::optional<std::uint8_t> ReadPort(std::uint32_t cookie, std::uint32_t index) override;
    bool WritePort(std::uint32_t cookie, std::uint32_t index, std::uint8_t value) override;
    void UnmapPorts(std::uint32_t cookie) override;
    bool WritePortBlock(std::uint32_t cookie, std::uint32_t index,
                        std::span<const std::uint8_t> bytes) override;
    bool CanReadInBlock() const override { return readsInBlock; }
    bool WritePortBlockReading(std::uint32_t cookie, std::uint32_t index,
                               std::span<const std::uint8_t> bytes,
                               std::span<const BlockRead> reads) override;

    // Every byte that reached the data register, in order.
    std::vector<std::uint8_t> DataWrites() const;
    std::size_t Count(Kind kind) const;

    std::vector<Request> requests;
    std::uint32_t mappedBase = 0;
    bool refuseMapping = false;
    bool failRequests = false;
    bool readsInBlock = false;
    // The cable's loop-back; without it detect in reads the fixed level below.
    bool loopBack = true;
    bool detectInLevel = false;
    // TDO for each status read, in order; 0 once used up. It reaches the status register at
    // tdoMask, inverted where the port inverts the pin (BUSY, pin 11).
    std::deque<bool> tdoBits;
    std::uint8_t tdoMask = 0x10;
    bool tdoInvertedByPort = false;

  private:
    std::uint8_t Status();
    void Apply(std::uint32_t index, std::uint8_t value);

    std::uint8_t data_ = 0;
};

// A port access over a recording driver, which stays reachable.
struct RecordedAccess {
    RecordedAccess() {
        auto owned = std::make_unique<RecordingPortDriver>();
        driver = owned.get();
        access.SetDriver(std::move(owned));
    }

    RecordingPortDriver* driver = nullptr;
    CTalvixPort access;
};
