// The setup dialog's controls, laid out by Qt's layouts so that they follow the user's font.
#include "traceaddin/CLoggerSetupDlg.h"

#include "traceaddin/ModuleNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Module boxes per column: modules 0 to 15, 16 to 31, and 32 to 48.
constexpr int kModulesPerColumn = 16;

// A text's index plus ModuleFlagCount is the position of its flag in the flag string, so
// reordering the texts would put labels on the wrong filters.
constexpr std::array<const char*, SeverityFlagCount> kSeverityTexts = {
    "Init (1)",   "Information (2)", "Warning (3)", "Error (4)",     "Fatal Error (5)", "SM (6)",
    "Cosole (7)", "Debug RX",        "Debug TX",    "Debug Control", "OMBRA Record"};
// The first seven texts get boxes in the Severity Filter group; the rest go to Extra Filters.
constexpr int kSeverityBoxCount = 7;

// The object name lets the widget be found with findChild; the parent deletes it.
QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    return edit;
}

// An '&' in the text marks the letter that presses the button together with Alt.
QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// The percentage text is off, so the bar shows a level without a number.
QProgressBar* Bar(const char* name, QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setTextVisible(false);
    return bar;
}

// A group of the two statistics the add-in shows as they stood at opening: a text and a bar.
QGroupBox* InfoGroup(const char* title, const char* textLabel, QLineEdit* text,
                     const char* barLabel, QProgressBar* bar, QWidget* parent) {
    // Both value widgets arrive as children of the dialog; adding them to the form makes them
    // children of the group, which then deletes them.
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    form->addRow(textLabel, text);
    form->addRow(barLabel, bar);
    return group;
}

} // namespace

// Widgets are created first and arranged afterwards, because Qt's default tab order follows
// creation and not position. Profiles, for example, come before the severities in both, but moving
// a Create call changes the keyboard order even when the picture stays the same.
void CLoggerSetupDlg::CreateControls() {
    // Created in the order of the keyboard's tab order.
    QGroupBox* remote = CreateRemoteDetails();
    messagesLostEdit_ = ReadOnlyEdit("messagesLost", this);
    messagesRateBar_ = Bar("messagesRate", this);
    QGroupBox* messages = InfoGroup("Messages Info", "Messages Lost:", messagesLostEdit_,
                                    "Messages Rate:", messagesRateBar_, this);
    queueSizeEdit_ = ReadOnlyEdit("queueSize", this);
    queueUsedBar_ = Bar("queueUsed", this);
    QGroupBox* queue =
        InfoGroup("Queue Info", "Queue Size:", queueSizeEdit_, "Queue Used:", queueUsedBar_, this);
    QGroupBox* modules = CreateModuleFilter();
    QGroupBox* profiles = CreateProfiles();
    QGroupBox* severities = CreateSeverityFilter();
    QGroupBox* extras = CreateExtraFilters();

    auto* info = new QVBoxLayout;
    info->addWidget(messages);
    info->addWidget(queue);
    auto* top = new QHBoxLayout;
    // Stretch factors 3 and 2 share the width: out of 500 spare pixels, about 300 go to the remote
    // details and 200 to the statistics.
    top->addWidget(remote, 3);
    top->addLayout(info, 2);

    auto* filters = new QVBoxLayout;
    filters->addWidget(profiles);
    filters->addWidget(severities);
    filters->addWidget(extras);
    // Takes up the spare height, so the three groups stay together at the top.
    filters->addStretch();
    auto* middle = new QHBoxLayout;
    // With the other column at stretch 0, the module group gets the extra width.
    middle->addWidget(modules, 1);
    middle->addLayout(filters);

    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("ok");
    // Enter presses OK unless another button has the focus.
    ok->setDefault(true);
    auto* cancel = Button("C&ancel", "cancel", this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancel, QDialogButtonBox::RejectRole);
    // OK runs this class's own accept(), while Cancel goes to the reject() inherited from QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &CLoggerSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CLoggerSetupDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The middle row is the one with a stretch factor, so it grows when the dialog is made taller.
    layout->addLayout(middle, 1);
    layout->addWidget(buttons);
}

QGroupBox* CLoggerSetupDlg::CreateRemoteDetails() {
    auto* group = new QGroupBox("Remote Details", this);
    remoteNameEdit_ = new QLineEdit(group);
    remoteNameEdit_->setObjectName("remoteName");
    auto* remoteLabel = new QLabel("&Remote Name:", group);
    // The buddy makes Alt+R on the label move the focus to the edit field.
    remoteLabel->setBuddy(remoteNameEdit_);
    connectButton_ = Button("Connect", "connect", group);
    statusEdit_ = ReadOnlyEdit("status", group);
    autoReconnectCheck_ = new QCheckBox("Auto Reconnect", group);
    autoReconnectCheck_->setObjectName("autoReconnect");

    auto* grid = new QGridLayout(group);
    grid->addWidget(remoteLabel, 0, 0);
    grid->addWidget(remoteNameEdit_, 0, 1);
    grid->addWidget(connectButton_, 0, 2);
    grid->addWidget(new QLabel("Status:", group), 1, 0);
    grid->addWidget(statusEdit_, 1, 1, 1, 2);
    grid->addWidget(autoReconnectCheck_, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    // Row 3 is empty; its stretch keeps the three rows above it from spreading apart.
    grid->setRowStretch(3, 1);

    connect(connectButton_, &QPushButton::clicked, this, &CLoggerSetupDlg::OnConnectButton);
    // Unlike toggled, clicked is not emitted by setChecked, so code that updates the box does not
    // run the handler as if the user had acted.
    connect(autoReconnectCheck_, &QCheckBox::clicked, this, &CLoggerSetupDlg::OnAutoReconnect);
    return group;
}

// Makes a box and records it in flagBoxes_ under its flag position, the link between a box and its
// character in flags_. Modules start at 0 and severities at ModuleFlagCount. The position is not
// checked, so callers must keep it below FilterFlagCount.
QCheckBox* CLoggerSetupDlg::CreateFlagBox(int position, const QString& text, QGroupBox* group) {
    auto* box = new QCheckBox(text, group);
    box->setObjectName(QString("flag%1").arg(position));
    flagBoxes_[static_cast<std::size_t>(position)] = box;
    return box;
}

QGroupBox* CLoggerSetupDlg::CreateModuleFilter() {
    auto* group = new QGroupBox("&Module Filter", this);
    auto* grid = new QGridLayout(group);
    // The grid already belongs to the group here, so the spacing read is the style's default,
    // which is then doubled to hold the columns apart.
    grid->setHorizontalSpacing(2 * grid->horizontalSpacing());
    for (int module = 0; module < ModuleFlagCount; ++module) {
        QCheckBox* box =
            CreateFlagBox(module, ModuleNames[static_cast<std::size_t>(module)], group);
        // The cap at 2 puts the last module under the third column: module 20 lands in column 1,
        // row 4, while 48 / 16 gives 3, is cut to 2 and lands in row 48 - 32 = 16.
        int column = std::min(module / kModulesPerColumn, 2);
        grid->addWidget(box, module - column * kModulesPerColumn, column);
        connect(box, &QCheckBox::clicked, this, &CLoggerSetupDlg::OnModuleBox);
    }
    auto* setAll = Button("Set All", "setAllModules", group);
    auto* clearAll = Button("Clear All", "clearAllModules", group);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(setAll);
    buttons->addWidget(clearAll);
    // The third column is the longest and fills rows 0 to 16, so the buttons go in row 49 - 32 =
    // 17 across all three columns, and row 18 below takes the spare height.
    grid->addLayout(buttons, ModuleFlagCount - 2 * kModulesPerColumn, 0, 1, 3);
    grid->setRowStretch(ModuleFlagCount - 2 * kModulesPerColumn + 1, 1);

    // The range ends at ModuleFlagCount, so the severity flags behind it keep their values.
    connect(setAll, &QPushButton::clicked, this, [this] { OnSetAll(0, ModuleFlagCount, '1'); });
    connect(clearAll, &QPushButton::clicked, this, [this] { OnSetAll(0, ModuleFlagCount, '0'); });
    return group;
}

QGroupBox* CLoggerSetupDlg::CreateSeverityFilter() {
    auto* group = new QGroupBox("Severity Filter", this);
    auto* boxes = new QVBoxLayout;
    for (int i = 0; i < kSeverityBoxCount; ++i) {
        // The same i picks the text and, offset by ModuleFlagCount, the flag position.
        QCheckBox* box = CreateFlagBox(ModuleFlagCount + i, kSeverityTexts[i], group);
        boxes->addWidget(box);
        connect(box, &QCheckBox::clicked, this, &CLoggerSetupDlg::OnSeverityBox);
    }
    auto* setAll = Button("Set All", "setAllSeverities", group);
    auto* clearAll = Button("Clear All", "clearAllSeverities", group);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(setAll);
    buttons->addWidget(clearAll);
    buttons->addStretch();
    auto* row = new QHBoxLayout(group);
    row->addLayout(boxes, 1);
    row->addLayout(buttons);

    // Covers all severity flags, so these two buttons also switch the boxes in the Extra Filters
    // group.
    auto all = [this](char value) { OnSetAll(ModuleFlagCount, SeverityFlagCount, value); };
    // Captures all by value, as the local is gone by the time the button is clicked.
    connect(setAll, &QPushButton::clicked, this, [all] { all('1'); });
    connect(clearAll, &QPushButton::clicked, this, [all] { all('0'); });
    return group;
}

QGroupBox* CLoggerSetupDlg::CreateExtraFilters() {
    auto* group = new QGroupBox("Extra Filters", this);
    auto* grid = new QGridLayout(group);
    for (int i = kSeverityBoxCount; i < SeverityFlagCount; ++i) {
        QCheckBox* box = CreateFlagBox(ModuleFlagCount + i, kSeverityTexts[i], group);
        // Counts from 0 within this group to fill two boxes per row: i = 9 gives index 2, which is
        // row 1, column 0.
        int index = i - kSeverityBoxCount;
        grid->addWidget(box, index / 2, index % 2);
        connect(box, &QCheckBox::clicked, this, &CLoggerSetupDlg::OnSeverityBox);
    }
    return group;
}

QGroupBox* CLoggerSetupDlg::CreateProfiles() {
    auto* group = new QGroupBox("&Profiles", this);
    profileCombo_ = new QComboBox(group);
    profileCombo_->setObjectName("profileName");
    // Editable, so that a profile can be saved under a name not yet in the list.
    profileCombo_->setEditable(true);
    // Keeps Enter from adding typed text to the list, which shows stored profiles and is filled by
    // FillProfileList.
    profileCombo_->setInsertPolicy(QComboBox::NoInsert);
    // Names differing only in case are different profiles; completion must not merge them.
    profileCombo_->completer()->setCaseSensitivity(Qt::CaseSensitive);
    auto* save = Button("&Save", "saveProfile", group);
    // Kept in a member, unlike the other two buttons, because FillProfileList enables or disables
    // it.
    loadButton_ = Button("&Load", "loadProfile", group);
    auto* remove = Button("D&elete", "deleteProfile", group);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(loadButton_);
    buttons->addWidget(remove);
    auto* column = new QVBoxLayout(group);
    column->addWidget(profileCombo_);
    column->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, &CLoggerSetupDlg::OnSaveProfile);
    connect(loadButton_, &QPushButton::clicked, this, &CLoggerSetupDlg::OnLoadProfile);
    connect(remove, &QPushButton::clicked, this, &CLoggerSetupDlg::OnDeleteProfile);
    return group;
}
