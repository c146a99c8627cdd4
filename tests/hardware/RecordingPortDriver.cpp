/*
 * Logs port requests and models the cable with one byte, the last value written to register 0.
 * Writes go through Apply and status reads through Status, so a read reflects the data written
 * before it and uses up one queued TDO bit. DataWrites and Count then query the log.
 */
#include "tests/hardware/RecordingPortDriver.h"

#include <algorithm>

std::uint32_t RecordingPortDriver::MapPorts(std::uint32_t base, std::uint32_t, std::uint32_t) {
    requests.push_back({Kind::Map, base, {}, 0});
    mappedBase = base;
    // Zero stands for a refused mapping; any other cookie would do, since the later calls ignore
    // it.
    return refuseMapping ? 0 : 7;
}

std::uint8_t RecordingPortDriver::Status() {
    bool detectIn = loopBack ? (data_ & 0x40) != 0 : detectInLevel;
    bool tdo = false;
    if (!tdoBits.empty()) {
        tdo = tdoBits.front();
        tdoBits.pop_front();
    }
    // The inequality flips TDO for an inverting pin: with the default mask, data 0x40 looped back
    // and a TDO of 1 give 0x50, or 0x40 when inverted.
    return static_cast<std::uint8_t>((detectIn ? 0x40 : 0) |
                                     (tdo != tdoInvertedByPort ? tdoMask : 0));
}

void RecordingPortDriver::Apply(std::uint32_t index, std::uint8_t value) {
    if (index == 0)
        data_ = value;
}

std::optional<std::uint8_t> RecordingPortDriver::ReadPort(std::uint32_t, std::uint32_t index) {
    requests.push_back({Kind::Read, index, {}, 0});
    if (failRequests)
        return std::nullopt;
    return index == 1 ? Status() : 0;
}

bool RecordingPortDriver::WritePort(std::uint32_t, std::uint32_t index, std::uint8_t value) {
    requests.push_back({Kind::Write, index, {value}, 0});
    Apply(index, value);
    return !failRequests;
}

void RecordingPortDriver::UnmapPorts(std::uint32_t) {
    requests.push_back({Kind::Unmap, 0, {}, 0});
}

bool RecordingPortDriver::WritePortBlock(std::uint32_t, std::uint32_t index,
                                         std::span<const std::uint8_t> bytes) {
    requests.push_back({Kind::Block, index, {bytes.begin(), bytes.end()}, 0});
    if (failRequests)
        return false;
    for (std::uint8_t byte : bytes)
        Apply(index, byte);
    return true;
}

bool RecordingPortDriver::WritePortBlockReading(std::uint32_t, std::uint32_t index,
                                                std::span<const std::uint8_t> bytes,
                                                std::span<const BlockRead> reads) {
    requests.push_back({Kind::BlockReading, index, {bytes.begin(), bytes.end()}, reads.size()});
    if (failRequests)
        return false;
    std::size_t next = 0;
    // One pass more than there are bytes, so that a read at position bytes.size() samples after
    // the last write; a read at position p sees only the bytes before p. reads must be sorted by
    // position, as an earlier position met late would block the ones after it.
    for (std::size_t position = 0; position <= bytes.size(); ++position) {
        for (; next < reads.size() && reads[next].position == position; ++next)
            *reads[next].value = reads[next].index == 1 ? Status() : 0;
        if (position < bytes.size())
            Apply(index, bytes[position]);
    }
    return true;
}

std::vector<std::uint8_t> RecordingPortDriver::DataWrites() const {
    std::vector<std::uint8_t> writes;
    for (const Request& request : requests) {
        bool write = request.kind == Kind::Write || request.kind == Kind::Block ||
                     request.kind == Kind::BlockReading;
        if (write && request.index == 0)
            writes.insert(writes.end(), request.bytes.begin(), request.bytes.end());
    }
    return writes;
}

std::size_t RecordingPortDriver::Count(Kind kind) const {
    return static_cast<std::size_t>(std::count_if(
        requests.begin(), requests.end(), [kind](const Request& r) { return r.kind == kind; }));
}
