// Feeds arbitrary bytes from a host into the simulated board, its loader already running.
#include "sim/board/SimulatedBoard.h"

#include <chrono>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::int64_t ticks = 0;
    BoardConfig config;
    config.versionWord = 31 << 10; // no loader needed: every command is served
    config.geometry = UniformFlashGeometry(32u << 10, 8u << 10);
    config.eraseTime = std::chrono::milliseconds(3);
    SimulatedBoard board(
        config, [] { return SimClock::time_point{} + std::chrono::milliseconds(++ticks); });
    // In two parts, as a line delivers them.
    std::size_t half = size / 2;
    board.Receive(data, half);
    board.Service();
    board.Receive(data + half, size - half);
    for (int round = 0; round < 8; ++round)
        board.Service();
    board.TakeOutput();
    return 0;
}
