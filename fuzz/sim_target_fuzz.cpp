// Feeds arbitrary bytes from a client into the simulated JTAG target's remote_bitbang input.
#include "sim/jtagtarget/RemoteBitbang.h"

#include <chrono>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::int64_t ticks = 0;
    NorFlash flash(
        UniformFlashGeometry(8u << 10, 2u << 10), std::chrono::milliseconds(3),
        [] { return SimClock::time_point{} + std::chrono::microseconds(++ticks); },
        FlashWiring::TwoX8);
    TargetBus bus(flash, nullptr);
    SimulatedTarget target(bus, SimulatedTarget::kDefaultIdCode, {});
    RemoteBitbang session(target, false);
    std::string replies;
    // In two parts, as a socket delivers them.
    std::size_t half = size / 2;
    if (session.Feed(data, half, replies))
        session.Feed(data + half, size - half, replies);
    for (char reply : replies)
        if (reply != '0' && reply != '1')
            __builtin_trap(); // OpenOCD quits on any other reply
    return 0;
}
