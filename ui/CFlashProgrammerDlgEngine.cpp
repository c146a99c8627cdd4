// The engine's side of the dialog: the calls of the worker thread, each carried out on the
// dialog's thread while the worker waits, so that the engine always sees its call completed.
#include "ui/CFlashProgrammerDlg.h"

#include "engine/OperationParameters.h"
#include "ui/CFPListBox.h"
#include "ui/CorvaneDialogHost.h"
#include "ui/JtagDriverSetting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

// A blocking queued call to the thread it is made from would wait for itself, hence the direct
// call. From the worker, the dialog's thread must be processing events, in exec or in
// FinishRunningOperation. The caller resumes only after the call has run, so the lambdas may
// capture its local variables by reference.
template <typename Call> auto CFlashProgrammerDlg::OnDialogThread(Call call) {
    using Result = decltype(call());
    if (QThread::currentThread() == thread())
        return call();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection);
    } else {
        // The result is filled in from the other thread, so its type needs a default value to
        // start from.
        Result result{};
        QMetaObject::invokeMethod(this, call, Qt::BlockingQueuedConnection, &result);
        return result;
    }
}

bool CFlashProgrammerDlg::GetParameters(OperationParameters& parameters) {
    OnDialogThread([&] { ReadParameters(parameters); });
    return true;
}

// Touches the widgets and so has to run on the dialog's thread. It also changes the HEX file list,
// because TakeHexFileName moves the name to the top.
void CFlashProgrammerDlg::ReadParameters(OperationParameters& parameters) {
    parameters.autoMuxCs = !manualCs0_->isChecked();
    parameters.hexFileName = TakeHexFileName();
    parameters.portSelection = SelectedPort();
    parameters.serialDevice = portList_->currentData(kDevicePathRole).toString().toStdString();
    parameters.jtagCable = ChosenJtagCable();
    // Go starts nothing while the index is -1, which this cast would turn into 255.
    parameters.sequenceIndex = static_cast<std::uint8_t>(sequences_->currentIndex());
    // Without a memory type, flashType keeps what the caller passed in.
    int type = memoryTypes_->currentIndex();
    if (type >= 0)
        parameters.flashType = configuration_.FlashTypeAt(static_cast<std::size_t>(type));
}

void CFlashProgrammerDlg::ClearMessages() {
    OnDialogThread([this] {
        progressList_->clear();
        // This nested call already runs on the dialog's thread, so OnDialogThread takes its direct
        // path.
        SetProgress(0);
    });
}

void CFlashProgrammerDlg::AddMessage(const std::string& text) {
    OnDialogThread([&] { progressList_->AddLine(QString::fromStdString(text)); });
}

void CFlashProgrammerDlg::ReplaceLastMessage(const std::string& text) {
    OnDialogThread([&] { progressList_->ReplaceLastLine(QString::fromStdString(text)); });
}

MessageButton CFlashProgrammerDlg::ShowMessage(const std::string& text, const std::string& caption,
                                               MessageKind kind) {
    return ShowDetailedMessage(text, caption, kind, {});
}

MessageButton CFlashProgrammerDlg::ShowDetailedMessage(const std::string& text,
                                                       const std::string& caption, MessageKind kind,
                                                       const std::string& detail) {
    return OnDialogThread([&] {
        // An empty caption stands for the configuration's title.
        const std::string& title = caption.empty() ? configuration_.ConfigTitle() : caption;
        return host_.ShowMessage(this, QString::fromStdString(text), QString::fromStdString(title),
                                 kind, QString::fromStdString(detail));
    });
}

void CFlashProgrammerDlg::SetProgress(int percent) {
    OnDialogThread([this, percent] {
        progressBar_->setValue(percent);
        // arg replaces %1 and leaves the last percent sign, so 45 is shown as "45%".
        progressBar_->setFormat(QString("%1%").arg(percent));
    });
}

void CFlashProgrammerDlg::EndOperation() {
    // Lets the user start again and stops reject from asking; operationsUnfinished_ is left to the
    // worker's done callback.
    OnDialogThread([this] { goButton_->setEnabled(true); });
}

std::optional<std::string> CFlashProgrammerDlg::ChooseScriptFile() {
    return OnDialogThread([this]() -> std::optional<std::string> {
        bool svf = PortTypeOf(SelectedPort()) == static_cast<std::uint16_t>(PortType::Svf);
        QString path = host_.ChooseScriptFile(this, svf);
        // An empty path means that no file was chosen, which the engine sees as nullopt rather
        // than as an empty name.
        if (path.isEmpty())
            return std::nullopt;
        return path.toStdString();
    });
}
