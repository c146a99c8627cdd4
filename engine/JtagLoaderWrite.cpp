// The engine's flash programming through the loader in the board's RAM.
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/NorFlashCommands.h"
#include "engine/ScriptText.h"

bool CFlashProgrammerHciInterface::ProgramThroughLoader(std::uint32_t address,
                                                        std::span<const std::uint16_t> words) {
    if (arm.WriteHalfwords(kEnterUnlockBypass) != 1)
        return JtagAccessSucceeded(false, address);
    auto& bridge = CFlashProgrammerGuiInterface::Instance();
    Arm7FlashLoader::Result result =
        flashLoader->Program(address, words, [&bridge] { return bridge.StopRequested(); });
    if (result.outcome == Arm7FlashLoader::Outcome::Stopped) {
        Interrupted();
        return false;
    }
    if (result.outcome == Arm7FlashLoader::Outcome::NoAnswer)
        return JtagAccessSucceeded(false, address);
    if (result.outcome == Arm7FlashLoader::Outcome::Failed) {
        arm.WriteMemory(result.address, kResetCommand, 2);
        if (!JtagAccessHeld())
            return false;
        std::uint16_t wanted = words[(result.address - address) / 2];
        bridge.AddMessage("ERROR in response to HCI_Program_Memory_Block");
        bridge.AddDetail(FormatText("the flash word at 0x%.8x did not take the value 0x%.4x",
                                    result.address, wanted));
        return false;
    }
    return JtagAccessSucceeded(arm.WriteHalfwords(kLeaveUnlockBypass) == 1, address);
}
