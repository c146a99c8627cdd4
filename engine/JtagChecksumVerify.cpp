// The engine's verify by a checksum computed on the core.
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/SwapBytePairs.h"

#include <algorithm>
#include <array>
#include <vector>

bool CFlashProgrammerHciInterface::WindowMatchesOnCore(std::uint32_t address,
                                                       std::span<const std::uint8_t> bytes) {
    if (portType != PortType::Jtag || !coreChecksum)
        return false;
    auto& bridge = CFlashProgrammerGuiInterface::Instance();
    std::optional<std::uint32_t> crc =
        coreChecksum->OnCore(address, static_cast<std::uint32_t>(bytes.size()),
                             [&bridge] { return bridge.StopRequested(); });
    return crc && *crc == Crc32(bytes) && JtagAccessHeld();
}

namespace {

// Bytes the core sums in one run of the code: large enough that a run's overhead is small,
// small enough that the learned wait settles within the first few.
constexpr std::size_t kChecksumPiece = 4096;

} // namespace

bool CFlashProgrammerHciInterface::RunMatchesOnCore(std::uint32_t start,
                                                    std::vector<std::uint8_t>& bytes) {
    SwapBytePairs(static_cast<std::uint32_t>(bytes.size()), bytes.data());
    for (std::size_t offset = 0; offset < bytes.size(); offset += kChecksumPiece) {
        std::size_t count = std::min(kChecksumPiece, bytes.size() - offset);
        if (Interrupted() || !WindowMatchesOnCore(start + static_cast<std::uint32_t>(offset),
                                                  std::span(bytes).subspan(offset, count)))
            return false;
    }
    return true;
}

// Only an image of whole 16-bit words is taken, so that the device's byte order of a run is
// that of each window the read-back compares.
bool CFlashProgrammerHciInterface::ImageMatchesOnCore() {
    if (portType != PortType::Jtag || !coreChecksum)
        return false;
    std::array<std::uint8_t, CFlashProgrammerHexFile::kMaxRecordBytes> record{};
    std::uint8_t length = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> run;
    std::uint32_t runStart = 0;
    bool matches = true;
    hexFile.OpenText(*userImage_);
    HexRecordResult result;
    while (matches && (result = hexFile.ReadRecord(record, length, address)) == HEX_RECORD_OK) {
        if (length % 2 != 0 || address % 2 != 0)
            matches = false;
        else if (!run.empty() && runStart + run.size() != address) {
            matches = RunMatchesOnCore(runStart + DeviceOffset(), run);
            run.clear();
        }
        if (run.empty())
            runStart = address;
        run.insert(run.end(), record.begin(), record.begin() + length);
    }
    matches = matches && result == HEX_END_OF_FILE &&
              (run.empty() || RunMatchesOnCore(runStart + DeviceOffset(), run));
    hexFile.Close();
    return matches;
}
