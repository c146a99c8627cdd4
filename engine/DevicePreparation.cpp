// Brings the board into a state where the sequence's commands work, or reads its version.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

} // namespace

void CFlashProgrammerHciInterface::QueryVersion(const OperationParameters&) {
    switch (portType) {
    case PortType::Jtag:
        Bridge().AddMessage("Cannot read version on JTAG mode");
        ClosePort();
        Bridge().EndOperation();
        return;
    case PortType::Script:
        EndSuccessfully();
        return;
    default:
        EndFailed();
        return;
    }
}

bool CFlashProgrammerHciInterface::PrepareDevice(const OperationParameters&) {
    switch (portType) {
    case PortType::Script:
        // The script carries the loader of the usual device family and its start.
        if (!UploadBootLoader("Vantorel3.hex")) {
            Bridge().AddMessage("Operation failed");
            Bridge().EndOperation();
            Bridge().SetProgress(0);
            return false;
        }
        StartLoader(4, 0, 0);
        return true;
    case PortType::Jtag:
        return true;
    default:
        EndFailed();
        return false;
    }
}

bool CFlashProgrammerHciInterface::StartLoader(std::uint16_t code, unsigned, unsigned) {
    switch (code) {
    case 4:
    case 5:
    case 6:
    case 7:
        return JumpToLoader();
    case 31:
        return true;
    default:
        return false;
    }
}
