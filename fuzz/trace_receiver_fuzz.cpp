// Feeds arbitrary bytes to the trace frame decoder in chunks whose sizes come from the input,
// so that frames split at every place a connection could split them.
#include "traceaddin/TraceReceiver.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t LengthPrefix(std::string_view text) {
    std::uint32_t length = 0;
    std::memcpy(&length, text.data() - sizeof length, sizeof length);
    return length;
}

class CheckingSink : public TraceSink {
  public:
    void OnTraceLine(int severity, std::string_view moduleName, std::string_view text) override {
        // Both strings end in a NUL at their size and carry their size in front, and a text
        // never exceeds a body's room.
        if (moduleName.data()[moduleName.size()] != '\0' || text.data()[text.size()] != '\0' ||
            LengthPrefix(moduleName) != moduleName.size() || LengthPrefix(text) != text.size() ||
            text.size() > 2 * TraceReceiver::BodySize || severity < 0 || severity > 255)
            std::abort();
    }
    void OnProtocolVersion(int version) override {
        if (version < 0 || version > 255)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte seeds the chunk sizes: 1 to 64 bytes each, varying with the data.
    std::size_t step = data[0] % 64 + 1;
    CheckingSink sink;
    TraceReceiver receiver(sink);
    std::size_t at = 1;
    while (at < size) {
        std::size_t chunk = std::min(step, size - at);
        receiver.OnDataReceived(data + at, chunk);
        at += chunk;
        step = (step * 7 + data[at - 1]) % 64 + 1;
    }
    return 0;
}
