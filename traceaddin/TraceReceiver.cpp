/*
 * Turns a byte stream cut at arbitrary points into sink calls. OnDataReceived loops over the chunk
 * while its helpers advance the pointer and the count left by reference. A frame complete in the
 * chunk goes straight to Dispatch; otherwise phase_, progress_ and remaining_ carry the partial
 * frame over to the next call. The sink runs synchronously, before the rest of the chunk is
 * decoded.
 */
#include "traceaddin/TraceReceiver.h"

#include "traceaddin/ModuleNames.h"
#include "traceaddin/TextConversion.h"

#include <algorithm>
#include <cstring>

namespace {

enum Phase : std::uint8_t { WaitingForFrame = 0, ReadingLength = 1, ReadingBody = 2 };
enum MessageType : std::uint8_t { TraceLine = 0, Statistics = 1, ProtocolVersionMessage = 2 };

constexpr std::size_t TraceLineFields = 3;
constexpr std::size_t VersionFields = 2;
constexpr int HighestNamedSeverity = 6;

// The module names laid out with their length in front, and the empty name last.
using PrefixedName = PrefixedText<32>;
const std::array<PrefixedName, ModuleCount + 1> PrefixedModuleNames = [] {
    std::array<PrefixedName, ModuleCount + 1> names;
    for (int module = 0; module < ModuleCount; ++module)
        names[static_cast<std::size_t>(module)] =
            PrefixedName(ModuleNames[static_cast<std::size_t>(module)]);
    return names;
}();

std::string_view PrefixedModuleName(int module) {
    return PrefixedModuleNames[static_cast<std::size_t>(module)].View();
}

} // namespace

void TraceReceiver::OnDataReceived(const std::uint8_t* bytes, std::size_t count) {
    std::size_t left = count;
    while (left > 0) {
        switch (phase_) {
        case WaitingForFrame:
            if (TakeWholeFrame(bytes, left))
                break;
            ++bytes;
            --left;
            phase_ = ReadingLength;
            progress_ = 0;
            break;
        case ReadingLength:
            TakeLength(bytes, left);
            break;
        default:
            TakeBody(bytes, left);
            break;
        }
    }
}

// The protocol version is kept; only the position within a frame is cleared.
void TraceReceiver::Reset() {
    phase_ = WaitingForFrame;
    progress_ = 0;
    remaining_ = 0;
}

// A frame that lies wholly in the chunk is taken in one step (the common case).
bool TraceReceiver::TakeWholeFrame(const std::uint8_t*& bytes, std::size_t& left) {
    if (left < 3)
        return false;
    std::size_t length = bytes[1] | static_cast<std::size_t>(bytes[2]) << 8;
    // Nothing has been consumed yet, so on false the phases can start over at the start byte. A
    // body of 512 bytes needs 515 in the chunk to pass.
    if (length == 0 || length > BodySize || left < 3 + length)
        return false;
    const std::uint8_t* body = bytes + 3;
    bytes += 3 + length;
    left -= 3 + length;
    Dispatch(body, length);
    return true;
}

void TraceReceiver::TakeLength(const std::uint8_t*& bytes, std::size_t& left) {
    // Only the low byte has arrived: remaining_ holds it, and progress_ = 1 tells the next call
    // so.
    if (progress_ == 0 && left == 1) {
        remaining_ = bytes[0];
        progress_ = 1;
        ++bytes;
        --left;
        return;
    }
    if (progress_ == 1) {
        // With 0x2C stored and 0x01 arriving now, the length becomes 0x012C = 300.
        remaining_ = static_cast<std::uint16_t>(remaining_ | bytes[0] << 8);
        ++bytes;
        --left;
    } else {
        remaining_ = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
        bytes += 2;
        left -= 2;
    }
    // From here on progress_ counts body bytes instead of length bytes.
    progress_ = 0;
    phase_ = remaining_ == 0 ? WaitingForFrame : ReadingBody;
}

void TraceReceiver::TakeBody(const std::uint8_t*& bytes, std::size_t& left) {
    std::size_t take = std::min<std::size_t>(remaining_, left);
    // Past BodySize, bytes are counted but no longer copied: a 600-byte body arriving as 500 and
    // 100 keeps 500 + 12 bytes and skips 88.
    if (progress_ < BodySize) {
        std::size_t kept = std::min(take, BodySize - progress_);
        std::memcpy(Body() + progress_, bytes, kept);
    }
    progress_ = static_cast<std::uint16_t>(progress_ + take);
    remaining_ = static_cast<std::uint16_t>(remaining_ - take);
    bytes += take;
    left -= take;
    if (remaining_ == 0) {
        Dispatch(Body(), std::min<std::size_t>(progress_, BodySize));
        phase_ = WaitingForFrame;
        progress_ = 0;
    }
}

void TraceReceiver::Dispatch(const std::uint8_t* body, std::size_t size) {
    // Both callers pass at least one byte, because zero lengths never get as far as a body.
    switch (body[0]) {
    case TraceLine:
        DispatchTraceLine(body, size);
        break;
    case ProtocolVersionMessage:
        if (size >= VersionFields) {
            protocolVersion_ = body[1];
            sink_.OnProtocolVersion(body[1]);
        }
        break;
    default: // statistics and unknown types change nothing
        break;
    }
}

// The body may still lie in the caller's chunk: the text is checked there and then laid out in
// our own buffer behind its length, with a NUL after it.
void TraceReceiver::DispatchTraceLine(const std::uint8_t* body, std::size_t size) {
    if (size < TraceLineFields)
        return;
    int severity = body[1];
    int module = body[2];
    // A line that fails this test is still delivered with its severity unchanged, but under the
    // empty name at index ModuleCount.
    bool named = severity >= 1 && severity <= HighestNamedSeverity && module < ModuleCount;
    const char* text = reinterpret_cast<const char*>(body + TraceLineFields);
    char* converted = converted_.data() + LengthPrefixSize;
    std::string_view utf8 = TextAsUtf8(text, size - TraceLineFields, converted);
    char* laidOut = converted;
    if (utf8.data() == text) {
        // The result still points at the input, which may be the caller's const chunk, so prefix
        // and NUL need our own buffer. Overwriting it is harmless for a whole frame: no partial
        // body is pending then.
        laidOut = reinterpret_cast<char*>(Body() + TraceLineFields);
        if (laidOut != text)
            std::memcpy(laidOut, text, utf8.size());
        // The longest text, 509 bytes, puts this NUL in the last byte of frame_.
        laidOut[utf8.size()] = 0;
    }
    // In frame_ the prefix overwrites the type, severity and module bytes, so those must have been
    // read before.
    StoreLengthPrefix(laidOut, utf8.size());
    sink_.OnTraceLine(severity, PrefixedModuleName(named ? module : ModuleCount),
                      {laidOut, utf8.size()});
}
