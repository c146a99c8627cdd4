#include "TransformScript.h"

#include "BtsScriptReader.h"
#include "OutputGenerator.h"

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

// Writes the chosen form of an opened script into output. The single-array form of a script
// without packets fails: C has no empty array, and a stand-in element would hand over a file
// that compiles but holds nothing of the script.
bool TransformOpenedScript(BtsScriptReader& reader, const TransformOptions& options,
                           std::string& output, TransformReport* report) {
    // The array forms take about seven characters a byte; reserving once spares the copies
    // of repeated growth on large scripts.
    output.clear();
    output.reserve(reader.FileSize() * 8);
    AdviseHugePages(output.data(), output.capacity());
    OutputGenerator generator(options);
    generator.BeginOutput(output);
    std::uint8_t buffer[BtsScriptReader::kPayloadCapacity];
    std::uint16_t type = 0;
    std::size_t packets = 0;
    while (std::size_t length = reader.Next(buffer, sizeof buffer, type)) {
        if (type == BtsScriptReader::kPacketRecord) {
            generator.AddPacket(output, buffer, length);
            ++packets;
        } else if (type == BtsScriptReader::kRemarkRecord && options.insertRemarks) {
            const char* text = reinterpret_cast<const char*>(buffer);
            generator.AddRemark(output, std::string_view(text, strnlen(text, length)));
        }
    }
    std::string warning = StopWarning(reader, packets);
    if (packets == 0 && options.outputForm == OutputForm::SingleArray) {
        if (report)
            report->failure = options.scriptPath + ": " +
                              (warning.empty() ? "no packets" : warning) +
                              "; a C array of no packets cannot be written";
        return false;
    }
    generator.EndOutput(output);
    if (report)
        report->warning = warning;
    return true;
}

bool TransformIfOpened(BtsScriptReader& reader, bool opened, const TransformOptions& options,
                       std::string& output, TransformReport* report) {
    if (!opened) {
        if (report)
            report->failure = reader.OpenFailure();
        return false;
    }
    return TransformOpenedScript(reader, options, output, report);
}

} // namespace

bool TransformScript(const TransformOptions& options, std::string& output,
                     TransformReport* report) {
    BtsScriptReader reader;
    return TransformIfOpened(reader, reader.Open(options.scriptPath), options, output, report);
}

bool TransformScriptBytes(std::string_view script, const TransformOptions& options,
                          std::string& output, TransformReport* report) {
    BtsScriptReader reader;
    return TransformIfOpened(reader, reader.Open(script, options.scriptPath), options, output,
                             report);
}
