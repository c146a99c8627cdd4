// The engine's verify by a checksum computed on the core.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"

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
