// The trace frame decoder alone: 60-byte trace lines handed over in 32 KB chunks (as the link
// reads them) into a sink that only counts, against one memchr pass over the same bytes (the
// cheapest look any reader must take at them), measured in the same run.
#include "traceaddin/TraceReceiver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t LineBytes = 60;
constexpr std::size_t ChunkBytes = 32768;
constexpr std::size_t Lines = 2000000;
constexpr double GoalLinesPerSecond = 20e6;

// The views are only measured, never kept, so they need not outlive the call.
class CountingSink : public TraceSink {
  public:
    void OnTraceLine(int, std::string_view module, std::string_view text) override {
        ++lines;
        bytes += module.size() + text.size();
    }
    void OnProtocolVersion(int) override {}
    std::size_t lines = 0;
    std::size_t bytes = 0;
};

std::vector<std::uint8_t> Stream() {
    std::vector<std::uint8_t> stream;
    stream.reserve(Lines * LineBytes);
    for (std::size_t i = 0; i < Lines; ++i) {
        std::string text = "rx frame " + std::to_string(i) + ": rssi -61 dBm, rate 54";
        // The longest text is 39 characters (a seven-digit number), so this always pads to 54 and
        // never cuts.
        text.resize(LineBytes - 6, '.');
        // 3 + 54 = 57 fits the low length byte, so the high one stays 0; with the marker and two
        // length bytes the frame comes to 60.
        std::size_t body = 3 + text.size();
        stream.insert(stream.end(),
                      {0x7E, static_cast<std::uint8_t>(body), 0, 0,
                       static_cast<std::uint8_t>(i % 7 + 1), static_cast<std::uint8_t>(i % 49)});
        stream.insert(stream.end(), text.begin(), text.end());
    }
    return stream;
}

// Takes the fastest of five passes, which drops runs slowed by other work. The line check in main
// counts on exactly five.
template <typename Pass> double BestSeconds(Pass pass) {
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        auto start = std::chrono::steady_clock::now();
        pass();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    std::vector<std::uint8_t> stream = Stream();
    CountingSink sink;
    double decode = BestSeconds([&] {
        // A new receiver for each pass, so no partial frame carries over; the sink is shared and
        // adds up all passes.
        TraceReceiver receiver(sink);
        // 32768 = 546 * 60 + 8, so the first chunk ends 8 bytes into a line and the receiver must
        // join frames across calls.
        for (std::size_t at = 0; at < stream.size(); at += ChunkBytes)
            receiver.OnDataReceived(stream.data() + at, std::min(ChunkBytes, stream.size() - at));
    });
    std::size_t found = 0;
    double scan = BestSeconds([&] {
        // No byte of the stream is 0xFF, so memchr runs to the end of each chunk.
        for (std::size_t at = 0; at < stream.size(); at += ChunkBytes)
            found += std::memchr(stream.data() + at, 0xFF, std::min(ChunkBytes, stream.size() - at))
                         ? 1
                         : 0;
    });
    // Five passes of 2,000,000 lines make 10,000,000. Testing found also uses the scan's result,
    // so the scan cannot be optimised away.
    if (sink.lines != 5 * Lines || found != 0) {
        std::fprintf(stderr, "decoded %zu lines, expected %zu\n", sink.lines, 5 * Lines);
        return 1;
    }
    double lineRate = static_cast<double>(Lines) / decode;
    std::printf("TraceReceiver: %zu lines of %zu bytes in %zu-byte chunks\n", Lines, LineBytes,
                ChunkBytes);
    std::printf("  decode into a counting sink: %.3f s, %.1f M lines/s, %.0f MB/s\n", decode,
                lineRate / 1e6, static_cast<double>(stream.size()) / decode / 1e6);
    std::printf("  memchr over the same bytes:  %.3f s, %.0f MB/s\n", scan,
                static_cast<double>(stream.size()) / scan / 1e6);
    // A ratio of speeds, hence the times inverted: 0.01 s of scan against 0.05 s of decode prints
    // 0.200.
    std::printf("  ratio decode/memchr: %.3f; against the goal of 20 M lines/s: %.2f\n",
                scan / decode, lineRate / GoalLinesPerSecond);
    return 0;
}
