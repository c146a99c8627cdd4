// One operation from start to end: parameters, port, device preparation, the sequence's action
// items, the script save, and every end path.
#include "common/FailureText.h"
#include "common/SafeFileWriter.h"
#include "engine/BtsnoopLog.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/DeviceLink.h"
#include "engine/SequencePlan.h"

#include <cerrno>

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

// What the user can do about the usual reasons.
std::string SerialOpenFailure(const std::string& device, int error) {
    // The general text comes from FileFailure; just the two errno values below add a hint.
    std::string text = FileFailure("open", device, error);
    if (error == EACCES)
        text += " (serial ports belong to the group dialout: sudo usermod -aG dialout $USER, "
                "then log in again)";
    else if (error == EBUSY)
        text += " (another program has the port open)";
    return text;
}

} // namespace

CFlashProgrammerHciInterface::CFlashProgrammerHciInterface(std::function<std::string()> installDir,
                                                           BtsnoopLog* packetLog,
                                                           JtagDriver* jtagDriver)
    : jtagDriver_(jtagDriver ? *jtagDriver : NoJtagDriver()), installDir_(std::move(installDir)),
      packetLog_(packetLog),
      events_(
          [this](std::uint8_t* buffer, std::size_t count,
                 std::chrono::steady_clock::time_point deadline, std::size_t& received) {
              return serialPort.ReadUntil(buffer, count, deadline, received);
          },
          [this](const std::uint8_t* bytes, std::size_t count) {
              if (packetLog_)
                  packetLog_->Record(BtsnoopLog::Direction::Received, bytes, count);
          }) {
    serialPort.SetStopRequest([] { return Bridge().StopRequested(); });
}

// The common end of a failed operation. The port is closed before EndOperation, so it is released
// by the time the bridge learns of the end. resetProgress is passed once action items have run and
// may have moved the progress bar.
void CFlashProgrammerHciInterface::EndFailed(bool resetProgress) {
    Bridge().AddMessage("Operation failed");
    if (resetProgress)
        Bridge().SetProgress(0);
    ClosePort();
    Bridge().EndOperation();
}

void CFlashProgrammerHciInterface::EndSuccessfully() {
    Bridge().SetProgress(0);
    Bridge().AddMessage("Operation Ended Successfully");
    ClosePort();
    Bridge().EndOperation();
}

void CFlashProgrammerHciInterface::Run() {
    deviceType = 0;
    OperationParameters parameters;
    parameters.autoMuxCs = false;
    parameters.portSelection = MakePortSelection(PortType::Serial, 1);
    if (!Bridge().GetParameters(parameters)) {
        Bridge().ShowApplicationMessage("Internal: Didn't get parameters.");
        EndFailed();
        return;
    }
    scriptText.clear();
    lastErrorText.clear();
    SequencePlan plan(parameters);
    if (plan.NeedsFileByOwnSteps() && parameters.hexFileName.empty()) {
        Bridge().ShowMessageBox("Please Select a file name ", "", MessageKind::Information);
        EndFailed();
        return;
    }
    Bridge().ClearMessages();
    // Such a step would fail once reached, after the port was opened, the device prepared and maybe
    // erased.
    if (plan.HasStrayVersionStep()) {
        Bridge().AddMessage("Error - Did not perform action =version ");
        EndFailed();
        return;
    }
    if (!CheckUserImage(parameters, plan)) {
        EndFailed();
        return;
    }
    jtagCable = parameters.jtagCable;
    jtagWorkArea = parameters.jtagWorkArea;
    svfPort.SetFrequency(parameters.svfFrequency);
    if (!OpenPort(parameters.portSelection, parameters.serialDevice)) {
        Bridge().AddMessage("ERROR : Initialization failed!!!");
        EndFailed();
        return;
    }
    if (const char* refusal = FindDeviceLink(portType)->RefusalOf(plan)) {
        Bridge().AddMessage(refusal);
        EndFailed();
        return;
    }
    if (plan.QueriesVersion()) {
        QueryVersion(parameters);
        return;
    }
    if (!PrepareDevice(parameters))
        return;
    if (!RunSequence(parameters))
        return;
    // The script is the only product of Script File mode: losing it is a failure.
    if (!scriptText.empty() && !SaveScript()) {
        EndFailed(true);
        return;
    }
    if (const DeviceLink* link = FindDeviceLink(portType); link && !link->SaveProduct(*this)) {
        EndFailed(true);
        return;
    }
    EndSuccessfully();
}

// An index outside the flash type's sequences runs nothing.
bool CFlashProgrammerHciInterface::RunSequence(const OperationParameters& parameters) {
    const auto& sequences = parameters.flashType.sequences;
    if (parameters.sequenceIndex < sequences.size()) {
        for (const std::string& name : sequences[parameters.sequenceIndex].actionItemNames) {
            bool ok = RunItem(parameters.flashType.actionItems, name, parameters);
            // An item can fail in two ways: by returning false, or by leaving a text in
            // lastErrorText even though it returned true. Either one stops the sequence, and the
            // remaining items do not run.
            if (ok && lastErrorText.empty())
                continue;
            if (!lastErrorText.empty())
                Bridge().AddMessage(lastErrorText);
            EndFailed(true);
            return false;
        }
    }
    return true;
}

// False only when the user named a file and it could not be written completely; a cancelled
// Save As is the user's choice.
bool CFlashProgrammerHciInterface::SaveScript() {
    // Closing lines for the script, added once after the last item and before the user is asked
    // for a name.
    scriptText += "Send_HCI_VS_HW_Reset 0xFE39\r\nSleep 300\r\n\r\n";
    std::optional<std::string> fileName = Bridge().ChooseScriptFile();
    if (!fileName)
        return true;
    int error = 0;
    if (WriteFileSafely(*fileName, scriptText, &error))
        return true;
    Bridge().ShowApplicationMessage("Failed writing file", FileFailure("write", *fileName, error));
    return false;
}

bool CFlashProgrammerHciInterface::OpenPort(PortSelection portSelection,
                                            const std::string& serialDevice) {
    auto kind = static_cast<PortType>(PortTypeOf(portSelection));
    const DeviceLink* link = FindDeviceLink(kind);
    if (!link || !link->Open(*this, portSelection, serialDevice))
        return false;
    portType = kind;
    return true;
}

// Like the script, the SVF file is the only product of its mode.
bool CFlashProgrammerHciInterface::SaveSvf() {
    // Flushes pending accesses first, so that the text is complete, and reports a port failure
    // itself. No file name is asked for after such a failure.
    if (!JtagAccessHeld())
        return false;
    std::optional<std::string> fileName = Bridge().ChooseScriptFile();
    if (!fileName)
        return true;
    int error = 0;
    if (WriteFileSafely(*fileName, svfPort.Text(), &error))
        return true;
    Bridge().ShowApplicationMessage("Failed writing file", FileFailure("write", *fileName, error));
    return false;
}

// Serial ports are named by their device path.
bool CFlashProgrammerHciInterface::OpenSerial(const std::string& device) {
    bool opened = serialPort.Open(device);
    // Configure and SetTimeouts run only on an opened port, and a failure of either counts as a
    // failed open.
    if (opened && serialPort.Configure() && serialPort.SetTimeouts())
        return true;
    // Fetched before Close so that closing cannot disturb it. The detail is shown only when Open
    // itself failed, since the error code belongs to that call.
    int error = serialPort.OpenError();
    serialPort.Close();
    Bridge().AddMessage("ERROR - Serial port access.");
    if (!opened)
        Bridge().AddDetail(SerialOpenFailure(device, error));
    return false;
}

void CFlashProgrammerHciInterface::ClosePort() {
    if (const DeviceLink* link = FindDeviceLink(portType))
        link->Close(*this);
    portType = PortType::None;
}

namespace {

// Passes serial port errors on to the bridge as Error boxes.
class BridgeSerialMessageBox : public SerialMessageBox {
  public:
    void ShowError(const std::string& text, const std::string& caption) override {
        Bridge().ShowMessageBox(text, caption, MessageKind::Error);
    }
};

} // namespace

// The box is a function-local static, created on the first call and shared by later ones. Callers
// must not delete it.
SerialMessageBox* EngineSerialMessageBox() {
    static BridgeSerialMessageBox box;
    return &box;
}
