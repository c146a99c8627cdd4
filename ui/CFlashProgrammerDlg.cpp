#include "ui/CFlashProgrammerDlg.h"

#include "engine/CFlashProgrammerCoreThread.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "ui/CAboutDlg.h"
#include "ui/CFPListBox.h"
#include "ui/CorvaneArtwork.h"
#include "ui/CorvaneDialogHost.h"
#include "ui/CorvaneSettings.h"
#include "ui/DialogUnits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

CFlashProgrammerDlg::CFlashProgrammerDlg(CorvaneDialogHost& host, SerialPortLister serialPorts,
                                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      host_(host), serialPorts_(std::move(serialPorts)) {
    setWindowTitle("Corvane");
    setWindowIcon(ProgramIcon());
    // CreateControls must come first: the other two use the pointers it sets and look up the
    // browse and about buttons by object name.
    CreateControls();
    SetTabOrder();
    ConnectControls();
}

// The worker is stopped only between operations: it may be waiting for a call that this thread
// has to carry out.
CFlashProgrammerDlg::~CFlashProgrammerDlg() {
    // Without a worker, Initialise did not get past loading the configuration, so the dialog was
    // not registered with the interface either.
    if (!worker_)
        return;
    FinishRunningOperation();
    worker_->Stop();
    CFlashProgrammerGuiInterface::Instance().SetDialog(nullptr);
}

void CFlashProgrammerDlg::FinishRunningOperation() {
    // Processing events is what lets the worker finish: its dialog calls are queued to this thread
    // and block until they have run, so a plain wait here would leave both threads waiting for
    // each other. The 5 ms sleep keeps the loop from occupying a processor core.
    while (OperationRunning()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The template's controls, texts and order, laid out by a grid so that the dialog can grow and
// the memory types and sequences show their whole names. Sizes are kept in dialog units of the
// dialog's font. Only Exit takes Enter: the other buttons are not default when they hold the
// focus, which they get when Go is disabled under it.
void CFlashProgrammerDlg::CreateControls() {
    DialogUnits units(font());
    auto label = [&](const char* text, QWidget* buddy) {
        auto* control = new QLabel(text, this);
        // The buddy gives the label's underlined letter its effect: Alt+F for "HEX &File:" moves
        // the focus to the HEX file box.
        control->setBuddy(buddy);
        return control;
    };
    auto button = [&](const char* text, const char* name) {
        auto* control = new QPushButton(text, this);
        // SetTabOrder and ConnectControls find browse and about by this name, so a name changed
        // here must be changed there too.
        control->setObjectName(name);
        control->setAutoDefault(false);
        return control;
    };
    auto dropDown = [&](const char* name) {
        auto* control = new QComboBox(this);
        control->setObjectName(name);
        control->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return control;
    };

    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    QSize pictureSize = units.Size(113, 151);
    picture->setFixedSize(pictureSize);
    picture->setPixmap(BoardPicture().pixmap(pictureSize));

    hexFile_ = dropDown("hexFile");
    hexFile_->setEditable(true);
    // Names enter the list through FillHexFileHistory and PutHexFileOnTop; Qt's own insertion on
    // Enter would bypass the latter's limit and order.
    hexFile_->setInsertPolicy(QComboBox::NoInsert);
    // By default an editable combo box completes typed text without regard to letter case, which
    // could turn it into another file's name.
    hexFile_->setCompleter(nullptr);
    // The box's width must not follow its contents as the other drop-down lists do, or a long path
    // would widen the whole dialog.
    hexFile_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    hexFile_->setMinimumWidth(units.Size(235, 13).width());
    auto* browse = button("...", "browse");
    browse->setFixedWidth(units.Size(18, 13).width());
    portList_ = dropDown("port");
    memoryTypes_ = dropDown("memoryType");
    sequences_ = dropDown("sequences");
    manualCs0_ = new QCheckBox("&Manual CS0 Control", this);
    manualCs0_->setObjectName("manualCs0");
    progressList_ = new CFPListBox(this);
    progressList_->setObjectName("progressList");
    progressList_->setMinimumSize(units.Size(202, 87));
    goButton_ = button("&Go", "go");
    auto* about = button("A&bout...", "about");
    exitButton_ = button("&Exit", "exit");
    exitButton_->setAutoDefault(true);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName("progressBar");
    progressBar_->setTextVisible(true);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* control : {goButton_, about, exitButton_})
        buttons->addWidget(control);
    buttons->addStretch();

    auto* grid = new QGridLayout;
    grid->addWidget(label("HEX &File:", hexFile_), 0, 0);
    grid->addWidget(hexFile_, 0, 1);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(label("P&ort:", portList_), 1, 0);
    grid->addWidget(portList_, 1, 1, Qt::AlignLeft);
    grid->addWidget(label("Memory &Type:", memoryTypes_), 2, 0);
    grid->addWidget(memoryTypes_, 2, 1, Qt::AlignLeft);
    grid->addWidget(label("&Available Sequences:", sequences_), 3, 0);
    grid->addWidget(sequences_, 3, 1, Qt::AlignLeft);
    grid->addWidget(manualCs0_, 4, 1);
    grid->addWidget(label("&Progress:", progressList_), 5, 0, Qt::AlignTop);
    grid->addWidget(progressList_, 5, 1);
    grid->addLayout(buttons, 5, 2, 2, 1);
    grid->addWidget(progressBar_, 6, 1);
    // Extra width goes to the column of the lists and extra height to the progress list's row.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);

    auto* whole = new QHBoxLayout(this);
    whole->addWidget(picture, 0, Qt::AlignTop);
    whole->addLayout(grid, 1);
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
    // Qt takes the order as pairs, so the calls must run from first to last, each placing a
    // control after its predecessor.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void CFlashProgrammerDlg::ConnectControls() {
    connect(findChild<QPushButton*>("browse"), &QPushButton::clicked, this,
            &CFlashProgrammerDlg::Browse);
    // Qt emits activated for the user's choices and not for setCurrentIndex, so filling the lists
    // in code does not run these slots. Initialise therefore calls PortSelectionChanged itself.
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
        ShowDetailedMessage("Cannot Find XML file", "", MessageKind::Error,
                            configuration_.LoadFailure());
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
    worker_->OnOperationDone([this] { --operationsUnfinished_; });
    worker_->Start();
    // Read by the worker at each operation, which Go starts after this.
    worker_->SetJtagDriver(jtagDriver_);
    return true;
}

void CFlashProgrammerDlg::Go() {
    if (sequences_->currentIndex() < 0 || sequences_->currentText().isEmpty()) {
        ShowMessage("The sequence chosen is invalid", "", MessageKind::Information);
        return;
    }
    // The disabled button blocks a second start and also tells reject that an operation is under
    // way, until EndOperation enables it.
    goButton_->setEnabled(false);
    progressList_->clear();
    SetProgress(0);
    // Counted before the event is set: a fast worker could otherwise count down first, and
    // OperationRunning would deny an operation that is running.
    ++operationsUnfinished_;
    goEvent_.Set();
}

void CFlashProgrammerDlg::About() {
    CAboutDlg about(this);
    host_.RunModal(about);
}

void CFlashProgrammerDlg::reject() {
    MessageButton answer = MessageButton::Yes;
    // Once EndOperation has enabled Go, no question is asked, even if the worker is still
    // finishing and OperationRunning is true.
    if (!goButton_->isEnabled())
        answer =
            host_.ShowMessage(this, "Are you sure you want to stop current operation and exit?",
                              "Warning", MessageKind::Question);
    SaveSettings();
    if (answer != MessageButton::No)
        QDialog::reject();
}

void CFlashProgrammerDlg::SaveSettings() {
    // Items count from 0 and stored names from 1, so item 0 goes to name 1. The items are saved,
    // not the edit field: a typed name is included once TakeHexFileName has put it in the list.
    for (int i = 0; i < std::min(hexFile_->count(), kHexFileNameCount); ++i)
        WriteSettingText(HexFileNameValueName(i + 1), hexFile_->itemText(i).toStdString());
    // Without a selection the stored value stays, so a saved port that is absent now is still
    // remembered for the next start.
    if (portList_->currentIndex() >= 0)
        WriteSettingText(PortValue, portList_->currentText().toStdString());
    if (memoryTypes_->currentIndex() >= 0)
        WriteSettingText(TypeValue, memoryTypes_->currentText().toStdString());
    if (sequences_->currentIndex() >= 0)
        WriteSettingText(TypeAvailableSeqValue, sequences_->currentText().toStdString());
    WriteManualCs0(manualCs0_->isChecked() ? 1 : 0);
}
