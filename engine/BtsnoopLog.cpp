#include "engine/BtsnoopLog.h"

#include <chrono>
#include <vector>

namespace {

constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kDatalinkHciUart = 1002;
// Microseconds from year 0 to the Unix epoch, as btsnoop counts time.
constexpr std::int64_t kEpochOffset = 0x00DCDDB30F2F8000;
constexpr std::uint8_t kCommandIndicator = 0x01;
constexpr std::uint8_t kEventIndicator = 0x04;

// Emits the lowest bytes of value, highest first: 1002 in 4 bytes becomes 00 00 03 EA.
void PutBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::int64_t Timestamp() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count() + kEpochOffset;
}

} // namespace

bool BtsnoopLog::Open(const std::string& path) {
    open_ = file_.Open(path);
    if (!open_)
        return false;
    std::vector<std::uint8_t> header = {'b', 't', 's', 'n', 'o', 'o', 'p', 0};
    PutBigEndian(header, kVersion, 4);
    PutBigEndian(header, kDatalinkHciUart, 4);
    return file_.Write(header.data(), header.size());
}

// Flags: bit 0 the direction (set: received), bit 1 set for commands and events.
void BtsnoopLog::Record(Direction direction, const std::uint8_t* packet, std::size_t length) {
    // An empty packet has no indicator byte to read below.
    if (!open_ || length == 0)
        return;
    bool commandOrEvent = packet[0] == kCommandIndicator || packet[0] == kEventIndicator;
    // A received event gets 3 and a sent command 2; other packet types leave bit 1 clear.
    std::uint32_t flags = (direction == Direction::Received ? 1u : 0u) | (commandOrEvent ? 2u : 0u);
    std::vector<std::uint8_t> record;
    // Original and stored length are equal, because the packet is recorded whole.
    PutBigEndian(record, length, 4);
    PutBigEndian(record, length, 4);
    PutBigEndian(record, flags, 4);
    PutBigEndian(record, 0, 4);
    PutBigEndian(record, static_cast<std::uint64_t>(Timestamp()), 8);
    record.insert(record.end(), packet, packet + length);
    file_.Write(record.data(), record.size());
}

bool BtsnoopLog::Close() {
    if (!open_)
        return false;
    open_ = false;
    return file_.Commit();
}
