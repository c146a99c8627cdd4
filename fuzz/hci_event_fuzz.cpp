// Reads arbitrary bytes from a board as the engine reads its events: answers awaited for
// opcodes the input picks, stale input dropped, credits awaited, a purge.
#include "engine/HciEventReader.h"

#include <algorithm>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t at = 0;
    auto source = [&](std::uint8_t* buffer, std::size_t count, HciEventReader::Clock::time_point,
                      std::size_t& received) {
        received = std::min(count, size - at);
        std::copy_n(data + at, received, buffer);
        at += received;
        return true;
    };
    std::size_t recorded = 0;
    HciEventReader reader(source,
                          [&](const std::uint8_t*, std::size_t count) { recorded += count; });
    HciEventBytes event{};
    auto now = HciEventReader::Clock::now();
    // Each round takes bytes from the input or from what the reader holds, so the loop ends.
    std::size_t round = 0;
    while (at < size) {
        std::uint16_t opcode = static_cast<std::uint16_t>(0xFF00 | data[round++ % size]);
        reader.DropStale();
        reader.AwaitCredit(now);
        reader.CommandSent();
        reader.AwaitAnswer(opcode, now, event);
    }
    reader.Purge(now);
    // Every byte read is recorded once, whether it made an event or not.
    if (recorded != at)
        __builtin_trap();
    return 0;
}
