#pragma once

#include "common/AutoResetEvent.h"
#include "datafiles/CFlashProgrammerXmlHandler.h"
#include "engine/EngineDialog.h"
#include "engine/PortType.h"
#include "ui/SerialPortEntry.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class CFlashProgrammerCoreThread;
class JtagDriver;
class CFPListBox;
class CorvaneDialogHost;
class QCheckBox;
class QComboBox;
class QProgressBar;
class QPushButton;

// Corvane's main dialog: the user picks a HEX file, a port, a memory type and one of its
// sequences, and Go hands them to the worker thread. The engine reaches the dialog through the
// EngineDialog calls, from the worker thread; each is carried out on the dialog's thread while
// the worker waits.
class CFlashProgrammerDlg : public QDialog, public EngineDialog {
    Q_OBJECT

  public:
    CFlashProgrammerDlg(CorvaneDialogHost& host, SerialPortLister serialPorts,
                        QWidget* parent = nullptr);
    ~CFlashProgrammerDlg() override;

    // The process's parallel-port access for the JTAG entries; set before Initialise.
    void SetJtagDriver(JtagDriver* driver) { jtagDriver_ = driver; }
    // Loads the configuration, restores the user's choices and starts the worker thread.
    // False when no configuration was found; the user has been told.
    bool Initialise();
    // An operation was started and its worker has not finished it yet.
    bool OperationRunning() const { return operationsUnfinished_ > 0; }

    void FillPortList();
    void FillMemoryTypes();
    void PortSelectionChanged();
    void MemoryTypeSelectionChanged();
    void Browse();
    // The HEX File box's text, brought to the top of its list of recent names.
    std::string TakeHexFileName();
    void Go();
    void About();
    void SaveSettings();
    // Exit, Escape and the close box: asks while an operation runs, saves the settings in any
    // case, and closes unless the user said No.
    void reject() override;

    bool GetParameters(OperationParameters& parameters) override;
    void ClearMessages() override;
    void AddMessage(const std::string& text) override;
    void ReplaceLastMessage(const std::string& text) override;
    MessageButton ShowMessage(const std::string& text, const std::string& caption,
                              MessageKind kind) override;
    MessageButton ShowDetailedMessage(const std::string& text, const std::string& caption,
                                      MessageKind kind, const std::string& detail) override;
    void SetProgress(int percent) override;
    void EndOperation() override;
    std::optional<std::string> ChooseScriptFile() override;

  private:
    void CreateControls();
    void SetTabOrder();
    void ConnectControls();
    void FillHexFileHistory();
    // Puts the path at the top of the recent names, dropping its older entry or the oldest name
    // beyond five.
    void PutHexFileOnTop(const QString& path);
    // The item data of the selected port entry; all bits set when none is selected.
    PortSelection SelectedPort() const;
    void ReadParameters(OperationParameters& parameters);
    void FinishRunningOperation();
    // Runs the call on the dialog's thread and waits for it; directly when already there.
    template <typename Call> auto OnDialogThread(Call call);

    // The port entries' item data role holding a serial port's device path.
    static constexpr int kDevicePathRole = Qt::UserRole + 1;

    CorvaneDialogHost& host_;
    SerialPortLister serialPorts_;
    JtagDriver* jtagDriver_ = nullptr;
    CFlashProgrammerXmlHandler configuration_;
    std::vector<QStringList> sequenceNamesByType_;
    AutoResetEvent goEvent_;
    std::unique_ptr<CFlashProgrammerCoreThread> worker_;
    // Go can be pressed again as soon as the engine ends an operation, before its worker has
    // finished with it, so the operations are counted rather than flagged.
    std::atomic<int> operationsUnfinished_ = 0;

    QComboBox* hexFile_ = nullptr;
    QComboBox* portList_ = nullptr;
    QComboBox* memoryTypes_ = nullptr;
    QComboBox* sequences_ = nullptr;
    QCheckBox* manualCs0_ = nullptr;
    CFPListBox* progressList_ = nullptr;
    QPushButton* goButton_ = nullptr;
    QPushButton* exitButton_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};
