#include "transform/TransformScript.h"

#include "transform/BtsScriptReader.h"
#include "transform/OutputGenerator.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <sys/mman.h>

namespace {

// Large texts are touched page by page as they grow; huge pages spare most of those faults,
// which dominate the time of a transform of megabytes. Where they are not offered the advice
// is simply refused.
void AdviseHugePages(char* data, std::size_t size) {
    constexpr std::uintptr_t kHugePage = 2u << 20;
    std::uintptr_t begin =
        (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
    std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

const char* StopReason(BtsScriptReader::Stop stop) {
    switch (stop) {
    case BtsScriptReader::Stop::Truncated:
        return "the script ends inside a record";
    case BtsScriptReader::Stop::Empty:
        return "a record of length 0";
    case BtsScriptReader::Stop::TooLong:
        return "a record longer than 4096 bytes";
    default:
        return nullptr;
    }
}

std::string StopWarning(const BtsScriptReader& reader, std::size_t packets) {
    const char* reason = StopReason(reader.Stopped());
    if (!reason)
        return {};
    char text[160];
    std::snprintf(text, sizeof text,
                  "reading stopped at offset %zu (0x%zx): %s; %zu packets converted",
                  reader.RecordOffset(), reader.RecordOffset(), reason, packets);
    return text;
}

constexpr std::size_t kPieceSize = 1 << 20;

// The packet records before the record that ends the reading.
bool CountPackets(BtsScriptReader& reader, unsigned& packets) {
    std::uint8_t buffer[BtsScriptReader::kPayloadCapacity];
    std::uint16_t type = 0;
    packets = 0;
    if (!reader.Rewind())
        return false;
    while (reader.Next(buffer, sizeof buffer, type))
        packets += type == BtsScriptReader::kPacketRecord;
    return reader.Rewind();
}

// Writes the chosen form of an opened script through sink, a piece at a time. The pieces end
// after a whole record's text, never inside a CR LF. The single-array form of a script
// without packets fails: C has no empty array, and a stand-in element would hand over a file
// that compiles but holds nothing of the script.
TransformResult TransformOpenedScript(BtsScriptReader& reader, const TransformOptions& options,
                                      std::string& piece, const TransformSink& sink,
                                      TransformReport* report) {
    unsigned counted = 0;
    if (OutputGenerator::LeadsWithPacketCount(options) && !CountPackets(reader, counted)) {
        if (report)
            report->failure = options.scriptPath + ": cannot be read a second time";
        return TransformResult::Failed;
    }
    OutputGenerator generator(options);
    generator.BeginOutput(piece, counted);
    std::uint8_t buffer[BtsScriptReader::kPayloadCapacity];
    std::uint16_t type = 0;
    std::size_t packets = 0;
    while (std::size_t length = reader.Next(buffer, sizeof buffer, type)) {
        if (type == BtsScriptReader::kPacketRecord) {
            generator.AddPacket(piece, buffer, length);
            ++packets;
        } else if (type == BtsScriptReader::kRemarkRecord && options.insertRemarks) {
            const char* text = reinterpret_cast<const char*>(buffer);
            generator.AddRemark(piece, std::string_view(text, strnlen(text, length)));
        }
        if (piece.size() >= kPieceSize) {
            if (!sink(piece))
                return TransformResult::WriteFailed;
            piece.clear();
        }
    }
    if (OutputGenerator::LeadsWithPacketCount(options) && packets != counted) {
        if (report)
            report->failure = options.scriptPath + ": the script changed while it was read";
        return TransformResult::Failed;
    }
    std::string warning = StopWarning(reader, packets);
    if (packets == 0 && options.outputForm == OutputForm::SingleArray) {
        if (report)
            report->failure = options.scriptPath + ": " +
                              (warning.empty() ? "no packets" : warning) +
                              "; a C array of no packets cannot be written";
        return TransformResult::Failed;
    }
    generator.EndOutput(piece);
    if (report)
        report->warning = warning;
    return sink(piece) ? TransformResult::Done : TransformResult::WriteFailed;
}

TransformResult TransformIfOpened(BtsScriptReader& reader, bool opened,
                                  const TransformOptions& options, std::string& piece,
                                  const TransformSink& sink, TransformReport* report) {
    if (!opened) {
        if (report)
            report->failure = reader.OpenFailure();
        return TransformResult::Failed;
    }
    return TransformOpenedScript(reader, options, piece, sink, report);
}

// The whole text in output, which is left as it was on a failure.
bool TransformIntoString(BtsScriptReader& reader, bool opened, const TransformOptions& options,
                         std::string& output, TransformReport* report) {
    // The array forms take about seven characters a byte; reserving once spares the copies
    // of repeated growth on large scripts.
    std::string text;
    text.reserve(reader.FileSize() * 8);
    AdviseHugePages(text.data(), text.capacity());
    std::string piece;
    auto append = [&text](std::string_view bytes) {
        text.append(bytes);
        return true;
    };
    if (TransformIfOpened(reader, opened, options, piece, append, report) != TransformResult::Done)
        return false;
    output = std::move(text);
    return true;
}

} // namespace

bool TransformScript(const TransformOptions& options, std::string& output,
                     TransformReport* report) {
    BtsScriptReader reader;
    bool opened = reader.Open(options.scriptPath);
    return TransformIntoString(reader, opened, options, output, report);
}

bool TransformScriptBytes(std::string_view script, const TransformOptions& options,
                          std::string& output, TransformReport* report) {
    BtsScriptReader reader;
    bool opened = reader.Open(script, options.scriptPath);
    return TransformIntoString(reader, opened, options, output, report);
}

TransformResult TransformScriptTo(const TransformOptions& options, const TransformSink& sink,
                                  TransformReport* report) {
    BtsScriptReader reader;
    bool opened = reader.Open(options.scriptPath);
    std::string piece;
    piece.reserve(kPieceSize + 64 * 1024);
    return TransformIfOpened(reader, opened, options, piece, sink, report);
}
