#include "CFlashProgrammerDlg.h"

#include "CAboutDlg.h"
#include "CFPListBox.h"
#include "CFlashProgrammerCoreThread.h"
#include "CFlashProgrammerGuiInterface.h"
#include "CorvaneArtwork.h"
#include "CorvaneDialogHost.h"
#include "CorvaneSettings.h"
#include "DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <thread>

CFlashProgrammerDlg::CFlashProgrammerDlg(CorvaneDialogHost& host, SerialPortLister serialPorts,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      host_(host), serialPorts_(std::move(serialPorts)) {
    setWindowTitle("Corvane");
    setWindowIcon(ProgramIcon());
    CreateControls();
    SetTabOrder();
    ConnectControls();
}

// The worker is stopped only between operations: it may be waiting for a call that this thread
// has to carry out.
CFlashProgrammerDlg::~CFlashProgrammerDlg() {
    if (!worker_)
        return;
    FinishRunningOperation();
    worker_->Stop();
    CFlashProgrammerGuiInterface::Instance().SetDialog(nullptr);
}

void CFlashProgrammerDlg::FinishRunningOperation() {
    while (operationRunning_) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The template's geometry in dialog units of the dialog's font. Labels are given a little more
// width than the template's, as the usual Linux fonts set these texts wider.
void CFlashProgrammerDlg::CreateControls() {
    DialogUnits units(font());
    auto label = [&](const char* text, QWidget* buddy, QRect geometry) {
        auto* control = new QLabel(text, this);
        control->setBuddy(buddy);
        control->setGeometry(geometry);
    };
    auto button = [&](const char* text, const char* name, QRect geometry) {
        auto* control = new QPushButton(text, this);
        control->setObjectName(name);
        control->setGeometry(geometry);
        return control;
    };
    auto dropDown = [&](const char* name, QRect geometry) {
        auto* control = new QComboBox(this);
        control->setObjectName(name);
        control->setGeometry(geometry);
        return control;
    };

    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    QRect pictureRect = units.Rect(7, 19, 113, 151);
    picture->setGeometry(pictureRect);
    picture->setPixmap(BoardPicture().pixmap(pictureRect.size()));

    hexFile_ = dropDown("hexFile", units.Rect(182, 11, 235, 13));
    hexFile_->setEditable(true);
    hexFile_->setInsertPolicy(QComboBox::NoInsert);
    hexFile_->setCompleter(nullptr);
    label("HEX &File:", hexFile_, units.Rect(129, 13, 40, 8));
    button("...", "browse", units.Rect(422, 11, 18, 13));
    portList_ = dropDown("port", units.Rect(182, 28, 79, 13));
    label("P&ort:", portList_, units.Rect(129, 30, 40, 8));
    memoryTypes_ = dropDown("memoryType", units.Rect(182, 44, 79, 13));
    label("Memory &Type:", memoryTypes_, units.Rect(129, 47, 50, 8));
    sequences_ = dropDown("sequences", units.Rect(343, 45, 97, 13));
    label("&Available Sequences:", sequences_, units.Rect(265, 48, 76, 8));
    manualCs0_ = new QCheckBox("&Manual CS0 Control", this);
    manualCs0_->setObjectName("manualCs0");
    manualCs0_->setGeometry(units.Rect(182, 60, 85, 11));
    progressList_ = new CFPListBox(this);
    progressList_->setObjectName("progressList");
    progressList_->setGeometry(units.Rect(182, 75, 202, 87));
    label("&Progress:", progressList_, units.Rect(129, 75, 40, 8));
    goButton_ = button("&Go", "go", units.Rect(392, 75, 41, 14));
    button("A&bout...", "about", units.Rect(392, 96, 41, 14));
    exitButton_ = button("&Exit", "exit", units.Rect(392, 117, 41, 14));
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("progressBar");
    progressBar_->setGeometry(units.Rect(182, 166, 202, 14));
    progressBar_->setTextVisible(true);

    setFixedSize(units.Size(447, 189));
}

void CFlashProgrammerDlg::SetTabOrder() {
    QWidget* order[] = {hexFile_,
                        findChild<QPushButton*>("browse"),
                        portList_,
                        memoryTypes_,
                        sequences_,
                        manualCs0_,
                        progressList_,
                        goButton_,
                        findChild<QPushButton*>("about"),
                        exitButton_};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void CFlashProgrammerDlg::ConnectControls() {
    connect(findChild<QPushButton*>("browse"), &QPushButton::clicked, this,
            &CFlashProgrammerDlg::Browse);
    connect(portList_, &QComboBox::activated, this, &CFlashProgrammerDlg::PortSelectionChanged);
    connect(memoryTypes_, &QComboBox::activated, this,
            &CFlashProgrammerDlg::MemoryTypeSelectionChanged);
    connect(goButton_, &QPushButton::clicked, this, &CFlashProgrammerDlg::Go);
    connect(findChild<QPushButton*>("about"), &QPushButton::clicked, this,
            &CFlashProgrammerDlg::About);
    connect(exitButton_, &QPushButton::clicked, this, &CFlashProgrammerDlg::reject);
}

bool CFlashProgrammerDlg::Initialise() {
    if (!configuration_.Load(InstallFolder)) {
        ShowMessage("Cannot Find XML file", "", MessageKind::Error);
        return false;
    }
    setWindowTitle(QString::fromStdString(configuration_.ConfigTitle()));
    FillHexFileHistory();
    FillPortList();
    FillMemoryTypes();
    manualCs0_->setChecked(ReadManualCs0() != 0);
    progressList_->clear();
    progressBar_->setRange(0, 100);
    SetProgress(0);
    exitButton_->setDefault(true);

    CFlashProgrammerGuiInterface::Instance().SetDialog(this);
    PortSelectionChanged();
    worker_ = std::make_unique<CFlashProgrammerCoreThread>(goEvent_, InstallFolder);
    worker_->OnOperationDone([this] { operationRunning_ = false; });
    worker_->Start();
    // Read by the worker at each operation, which Go starts after this.
    worker_->SetTalvixPort(talvixPort_);
    return true;
}

void CFlashProgrammerDlg::Go() {
    if (sequences_->currentIndex() < 0 || sequences_->currentText().isEmpty()) {
        ShowMessage("The sequence chosen is invalid", "", MessageKind::Information);
        return;
    }
    goButton_->setEnabled(false);
    progressList_->clear();
    SetProgress(0);
    operationRunning_ = true;
    goEvent_.Set();
}

void CFlashProgrammerDlg::About() {
    CAboutDlg about(this);
    host_.RunModal(about);
}

void CFlashProgrammerDlg::reject() {
    MessageButton answer = MessageButton::Yes;
    if (!goButton_->isEnabled())
        answer =
            host_.ShowMessage(this, "Are you sure you want to stop current operation and exit?",
                              "Warning", MessageKind::Question);
    SaveSettings();
    if (answer != MessageButton::No)
        QDialog::reject();
}

void CFlashProgrammerDlg::SaveSettings() {
    for (int i = 0; i < std::min(hexFile_->count(), kHexFileNameCount); ++i)
        WriteSettingText(HexFileNameValueName(i + 1), hexFile_->itemText(i).toStdString());
    if (portList_->currentIndex() >= 0)
        WriteSettingText(PortValue, portList_->currentText().toStdString());
    if (memoryTypes_->currentIndex() >= 0)
        WriteSettingText(TypeValue, memoryTypes_->currentText().toStdString());
    if (sequences_->currentIndex() >= 0)
        WriteSettingText(TypeAvailableSeqValue, sequences_->currentText().toStdString());
    WriteManualCs0(manualCs0_->isChecked() ? 1 : 0);
}
