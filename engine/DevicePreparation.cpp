// Brings the board into a state where the sequence's commands work, or reads its version.
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/DeviceFamilies.h"
#include "engine/DeviceLink.h"
#include "engine/ScriptText.h"

#include <chrono>
#include <thread>

namespace {

// The dialog is reached through the one shared instance.
CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

void Pause(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The pressed button is ignored, so the caller goes on however the box is closed.
void Inform(const char* text) {
    Bridge().ShowMessageBox(text, "", MessageKind::Information);
}

} // namespace

// A step cut short by a stop request ends the operation with the stop, not with the step's own
// failure box or line.
bool CFlashProgrammerHciInterface::EndedByStop() {
    if (!Interrupted())
        return false;
    Bridge().AddMessage(lastErrorText);
    EndFailed();
    return true;
}

// DTR high selects the ROM boot source, low the flash.
void CFlashProgrammerHciInterface::SetMuxCs(bool rom) {
    serialPort.SetDtr(rom);
}

void CFlashProgrammerHciInterface::QueryVersion(const OperationParameters& parameters) {
    if (const DeviceLink* link = FindDeviceLink(portType))
        link->QueryVersion(*this, parameters);
    else
        EndFailed();
}

void CFlashProgrammerHciInterface::QuerySerialVersion(const OperationParameters& parameters) {
    if (parameters.autoMuxCs) {
        Bridge().AddMessage("Setting MUX_CS to FLASH");
        SetMuxCs(false);
        Inform("Please reset the board (or turn power OFF then ON) ");
        Pause(300);
    } else {
        Inform("Please switch to FLASH/RAM (insert jumper),\nand reset the board (or turn power "
               "OFF then ON)");
    }
    PurgeInput();
    if (!ResetDevice()) {
        if (EndedByStop())
            return;
        Bridge().ShowMessageBox("No response to RESET. Please verify COM port and power to board. ",
                                "", MessageKind::Error);
        EndFailed();
        return;
    }
    std::uint16_t type = 0, major = 0, minor = 0;
    if (!ReadLocalVersion(type, major, minor)) {
        if (EndedByStop())
            return;
        Bridge().ShowMessageBox("Error while trying to Read Version.", "", MessageKind::Error);
        EndFailed();
        return;
    }
    Bridge().AddMessage(FormatText("Version - %u.%.2u", major, minor));
    EndSuccessfully();
}

bool CFlashProgrammerHciInterface::PrepareDevice(const OperationParameters& parameters) {
    if (const DeviceLink* link = FindDeviceLink(portType))
        return link->PrepareDevice(*this, parameters);
    EndFailed();
    return false;
}

bool CFlashProgrammerHciInterface::PrepareSerialDevice(const OperationParameters& parameters) {
    if (parameters.autoMuxCs) {
        Bridge().AddMessage("Setting MUX_CS to ROM");
        SetMuxCs(true);
        Inform("Please reset the board (or turn power OFF then ON) ");
        Pause(300);
    } else {
        Inform("Please switch to ROM (MUX_CS pulled down or disconnected),\n and Turn the Board "
               "ON ");
    }
    PurgeInput();
    if (!ResetDevice()) {
        if (EndedByStop())
            return false;
        Bridge().ShowMessageBox("No response to RESET. Please verify COM port and power to board.",
                                "", MessageKind::Error);
        EndFailed();
        return false;
    }
    std::uint16_t major = 0, minor = 0;
    if (!ReadLocalVersion(deviceType, major, minor)) {
        if (EndedByStop())
            return false;
        Bridge().AddMessage("ERROR in Executing Patch");
        EndFailed();
        return false;
    }
    const DeviceFamily* family = FindDeviceFamily(deviceType);
    if (!family) {
        Bridge().AddMessage(FormatText("Unknown Device: %u", deviceType));
        EndFailed();
        return false;
    }
    Bridge().AddMessage(FormatText(family->versionLine, major, minor));
    if (*family->bootLoader != '\0' && !UploadBootLoader(family->bootLoader)) {
        if (EndedByStop())
            return false;
        EndFailed();
        return false;
    }
    if (!StartLoader(deviceType, major, minor)) {
        if (EndedByStop())
            return false;
        Bridge().AddMessage("ERROR in Executing Patch");
        EndFailed(true);
        return false;
    }
    if (deviceType == 2) {
        if (parameters.autoMuxCs) {
            Pause(300);
            Bridge().AddMessage("Setting MUX_CS to FLASH");
            SetMuxCs(false);
            Pause(600);
        } else {
            Inform("Please switch to FLASH/RAM (insert jumper)");
        }
    }
    return true;
}

// The version matters for code 2 alone; the other codes ignore major and minor.
bool CFlashProgrammerHciInterface::StartLoader(std::uint16_t code, unsigned major, unsigned minor) {
    switch (code) {
    case 2:
        // Version 1.56 is started by three memory writes and a patch command instead of a jump.
        // The chain stops at the first failure, so the patch is not executed on incomplete writes.
        if (major == 1 && minor == 56)
            return WriteMemory(0x01000000, 0x000265C8) && WriteMemory(0x01000030, 0x00000001) &&
                   WriteMemory(0x03007FCC, 0x03007FB0) && ExecutePatch();
        return GotoAddress(0x03007FB1);
    case 3:
        return GotoAddress(0x030069B1);
    case 4:
    case 5:
    case 6:
    case 7:
        // JumpToLoader returns true in every case, so these families cannot fail at this step.
        return JumpToLoader();
    // Its table entry names no loader, so there is nothing to start.
    case 31:
        return true;
    default:
        return false;
    }
}
