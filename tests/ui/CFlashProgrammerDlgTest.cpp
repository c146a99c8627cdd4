/*
 * Runs the flash programmer dialog against a fake host, simulated targets and a temporary folder,
 * and checks its controls, saved settings, progress lines and the scripts or flash it produces. A
 * test prepares the configuration, serial ports, settings and queued answers before the step that
 * reads them, then opens the dialog. Go starts a worker that needs the dialog's thread for its
 * Save As, so tests keep the event loop turning until Go is enabled again. Init and cleanup
 * surround each test function and data row, which keeps settings and files from leaking between
 * cases.
 */
#include "ui/CFlashProgrammerDlg.h"
#include "engine/OperationParameters.h"
#include "hardware/JtagDriverChoice.h"
#include "hardware/SerialPortList.h"
#include "tests/common/CommandOutput.h"
#include "tests/common/TempDir.h"
#include "tests/hardware/SimTargetSession.h"
#include "tests/sim/SimBoardProcess.h"
#include "ui/CFPListBox.h"
#include "ui/CFlashProgrammerApp.h"
#include "ui/CorvaneDialogHost.h"
#include "ui/CorvaneSettings.h"
#include "ui/JtagDriverSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <queue>

// Registering the enums as metatypes lets the data tables carry them in columns and QFETCH read
// them back.
Q_DECLARE_METATYPE(MessageKind)
Q_DECLARE_METATYPE(MessageButton)

namespace {

// One ShowMessage call as the host received it. Tests compare the number of records as well as
// their content, so an unexpected extra message fails too.
struct Message {
    QString text;
    QString caption;
    MessageKind kind;
    QString detail;
};

// Answers the file dialogs from queues, questions with a set answer, and records what was
// shown. duringSaveAs runs while the worker waits for the Save As of Script File mode.
class FakeHost : public CorvaneDialogHost {
  public:
    QString ChooseHexFile(QWidget*) override { return Next(hexFiles); }
    QString ChooseScriptFile(QWidget*, bool svf) override {
        // The count rises before the callback runs, so duringSaveAs can tell the first request
        // from the second. The file name is taken from the queue only after the callback returns.
        ++saveAsRequests;
        lastSaveAsSvf = svf;
        if (duringSaveAs)
            duringSaveAs();
        return Next(scriptFiles);
    }
    MessageButton ShowMessage(QWidget*, const QString& text, const QString& caption,
                              MessageKind kind, const QString& detail) override {
        messages.push_back({text, caption, kind, detail});
        // The set answer applies to questions only; other kinds report Ok, as a box with a single
        // button would.
        return kind == MessageKind::Question ? answer : MessageButton::Ok;
    }
    // The dialog is never executed, only read, so the caller gets control back at once and no test
    // hangs in a modal loop. Its title and label texts are kept for later checks.
    void RunModal(QDialog& dialog) override {
        modalTitles << dialog.windowTitle();
        for (QLabel* label : dialog.findChildren<QLabel*>())
            modalTexts << label->text();
    }

    std::queue<QString> hexFiles;
    std::queue<QString> scriptFiles;
    std::function<void()> duringSaveAs;
    MessageButton answer = MessageButton::Yes;
    std::vector<Message> messages;
    int saveAsRequests = 0;
    bool lastSaveAsSvf = false;
    QStringList modalTitles;
    QStringList modalTexts;

  private:
    // An empty queue gives a null string, which stands for a cancelled file dialog. A test that
    // queues nothing therefore tests the cancel path.
    static QString Next(std::queue<QString>& answers) {
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop();
        return answer;
    }
};

// Calls back on the dialog's thread when the button is enabled.
class EnabledWatch : public QObject {
  public:
    // The watch does not own the button, which must outlive it because the destructor still uses
    // the pointer to take the filter off.
    EnabledWatch(QWidget* button, std::function<void()> onEnabled)
        : button_(button), onEnabled_(std::move(onEnabled)) {
        button_->installEventFilter(this);
    }
    ~EnabledWatch() override { button_->removeEventFilter(this); }

  protected:
    // Qt sends EnabledChange for disabling as well as enabling, hence the check of the present
    // state. The callback runs inside the change itself, before the code that enabled the button
    // continues. Returning false passes the event on to the button.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == button_ && event->type() == QEvent::EnabledChange && button_->isEnabled())
            onEnabled_();
        return false;
    }

  private:
    QWidget* button_;
    std::function<void()> onEnabled_;
};

// Three types that tell the restore rules apart: Erase is at index 0 in Alpha but at index 2 in
// Beta, Verify exists only in Beta, and Empty has no sequences at all.
const char* const kTestConfiguration = R"(<?xml version="1.0"?>
<FlashUpdate>
  <Name>Test board</Name>
  <FlashTypes>
    <FlashType><Name>Alpha</Name><Sequences>
      <Item><Name>Erase</Name></Item><Item><Name>Program</Name></Item>
    </Sequences></FlashType>
    <FlashType><Name>Beta</Name><Sequences>
      <Item><Name>Program</Name></Item><Item><Name>Verify</Name></Item>
      <Item><Name>Erase</Name></Item>
    </Sequences></FlashType>
    <FlashType><Name>Empty</Name></FlashType>
  </FlashTypes>
</FlashUpdate>
)";

const QString kSampleTitle = "Corvane - Bluetooth board flash update";
const QString kSampleType = "16-bit NOR flash, 1 MB (16 sectors of 64 KB)";
// The order counts twice: it is the order expected in the port box after the serial ports, and a
// JTAG entry's index here is the number its port selection must carry.
const QStringList kJtagAndScript = {"JTAG (LPT1 0x378)", "JTAG (LPT2 0x278)", "JTAG (LPT3 0x3BC)",
                                    "JTAG Script File (SVF)", "Script File"};

QStringList Texts(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// The path is asked of QSettings rather than built by hand, so it follows the folder that init
// sets. Asking for the name does not create the file.
QString SettingsFile() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Talvix", "Corvane").fileName();
}

QString Setting(const char* name) {
    return QString::fromStdString(ReadSettingText(name));
}

// The item data a port entry must carry, from its text and its place in the list.
PortSelection ExpectedSelection(const QString& text, int place) {
    // A serial port is numbered by its row in the box, a JTAG port by its place among the fixed
    // entries. With one serial port listed, "JTAG (LPT2 0x278)" is in row 2 but must carry the
    // number 1.
    if (text.startsWith('/'))
        return MakePortSelection(PortType::Serial, static_cast<std::uint16_t>(place));
    if (text == "Script File")
        return MakePortSelection(PortType::Script, 0);
    if (text == "JTAG Script File (SVF)")
        return MakePortSelection(PortType::Svf, 0);
    return MakePortSelection(PortType::Jtag,
                             static_cast<std::uint16_t>(kJtagAndScript.indexOf(text)));
}

} // namespace

class CFlashProgrammerDlgTest : public QObject {
    Q_OBJECT

  private:
    // The dialog works with this same object, so a test can queue answers or read messages while
    // the dialog is open. It is replaced in init, when no dialog exists.
    FakeHost host;
    std::unique_ptr<TempDir> dir;
    // The dialog gets a function that reads this list when called, so a test fills it before Open.
    std::vector<SerialPortEntry> serialPorts;
    std::unique_ptr<CFlashProgrammerDlg> dialog;
    QString previousFolder;

    // The configuration is looked up as Data/Corvane.xml in the current folder, which is also
    // where the boot loaders are found.
    void UseSampleConfiguration() {
        // A link is enough, as the dialog only needs to find the sample configuration and boot
        // loaders under the current folder.
        std::filesystem::create_directory_symlink(SAMPLE_RESOURCES "/Data", dir->Path() / "Data");
    }
    void UseTestConfiguration() {
        std::filesystem::create_directory(dir->Path() / "Data");
        WriteWholeFile(dir->File("Data/Corvane.xml"), kTestConfiguration);
    }
    // Builds a dialog, replacing an earlier one, so a second call within a test acts as the next
    // program start with the settings the first one saved. The JTAG driver is handed over before
    // Initialise and stays owned by the caller. Returns false when Initialise fails or the window
    // does not appear.
    bool Open(JtagDriver* jtagDriver = nullptr) {
        dialog = std::make_unique<CFlashProgrammerDlg>(host, [this] { return serialPorts; });
        dialog->SetJtagDriver(jtagDriver);
        if (!dialog->Initialise())
            return false;
        dialog->show();
        return QTest::qWaitForWindowExposed(dialog.get());
    }

    // Finds a control by object name and type. A wrong name or type ends the whole test program
    // with a message, so callers can use the result without a null check.
    template <typename T> T* Control(const char* name) {
        T* control = dialog->findChild<T*>(name);
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    QComboBox* Box(const char* name) { return Control<QComboBox>(name); }
    void Click(const char* name) {
        QTest::mouseClick(Control<QAbstractButton>(name), Qt::LeftButton);
    }
    // Moves through a drop-down list with the arrow keys, as a user does, up to the entry.
    void Choose(const char* name, const QString& text) {
        // Stepping with keys sends the box through each entry on the way, with the signals a user
        // would cause, where setting the index would jump. The target is looked up first, since
        // the loop ends only when that row is reached. A failed check leaves this helper, not the
        // test that called it.
        QComboBox* box = Box(name);
        int target = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        QVERIFY2(target >= 0, qPrintable(text));
        while (box->currentIndex() != target)
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    }
    // Types into the edit field key by key without choosing a history entry. The history list
    // stays as it is until the parameters are read.
    void TypeHexFile(const QString& text) {
        QLineEdit* edit = Box("hexFile")->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QStringList Lines() {
        QStringList lines;
        auto* list = Control<CFPListBox>("progressList");
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    // An empty list gives an empty string, so a waiting comparison can poll this before the first
    // line has appeared.
    QString LastLine() {
        QStringList lines = Lines();
        return lines.isEmpty() ? QString() : lines.back();
    }
    // Reading the parameters is not free of effects: it also takes the typed HEX file name into
    // the history of the box, which the file name tests rely on.
    OperationParameters Parameters() {
        OperationParameters parameters;
        dialog->GetParameters(parameters);
        return parameters;
    }
    // Leaves the dialog one click on Go away from a RAM load written to a script file. The Save As
    // answer must be queued separately, and an empty name is allowed for testing the refusal.
    void PrepareScriptLoad(const QString& hexFile) {
        UseSampleConfiguration();
        QVERIFY(Open());
        Choose("port", "Script File");
        Choose("sequences", "Load into RAM");
        TypeHexFile(hexFile);
    }

  private slots:
    // A fresh host also drops the previous test's duringSaveAs callback, whose captured locals no
    // longer exist.
    void init() {
        host = FakeHost();
        serialPorts.clear();
        dir = std::make_unique<TempDir>();
        // Sends the user settings to the temporary folder. QSettings applies a path only to
        // objects created after the call, so this must come before a test reads or writes a
        // setting.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir->File("config")));
        previousFolder = QDir::currentPath();
        // The configuration lookup and relative HEX file names start from the current folder, so
        // it is moved into the temporary one and the old one kept for cleanup.
        QDir::setCurrent(QString::fromStdString(dir->Path().string()));
    }

    // The order matters: the dialog goes first, while its settings and files still exist, then the
    // current folder moves out of the temporary folder before that is deleted.
    void cleanup() {
        dialog.reset();
        QDir::setCurrent(previousFolder);
        dir.reset();
    }

    void firstStartShowsFirstEntriesAndTheFirstCloseSavesEverything() {
        UseSampleConfiguration();
        serialPorts = {{"/dev/ttyUSB0", "USB serial adapter"}};
        QVERIFY(Open());
        QCOMPARE(dialog->windowTitle(), kSampleTitle);
        QCOMPARE(Box("hexFile")->count(), 0);
        QCOMPARE(Box("hexFile")->currentText(), QString());
        QCOMPARE(Box("port")->currentText(), QString("/dev/ttyUSB0"));
        QCOMPARE(Box("memoryType")->currentText(), kSampleType);
        QCOMPARE(Box("sequences")->currentText(), QString("Erase chip, program and verify"));
        QVERIFY(!Control<QCheckBox>("manualCs0")->isChecked());
        QVERIFY(Control<QCheckBox>("manualCs0")->isEnabled());
        QVERIFY(Lines().isEmpty());
        QCOMPARE(Control<QProgressBar>("progressBar")->text(), QString("0%"));
        // Opening the dialog must write nothing; the settings file may appear only when it closes.
        QVERIFY(!QFile::exists(SettingsFile()));

        Click("exit");
        QVERIFY(!dialog->isVisible());
        QCOMPARE(Setting(PortValue), QString("/dev/ttyUSB0"));
        QCOMPARE(Setting(TypeValue), kSampleType);
        QCOMPARE(Setting(TypeAvailableSeqValue), QString("Erase chip, program and verify"));
        QSettings saved(SettingsFile(), QSettings::NativeFormat);
        // The unticked box is stored as an explicit 0, while the empty HEX file history must leave
        // no value behind, not even an empty one.
        QCOMPARE(saved.value(ManualCs0Value).toInt(), 0);
        QVERIFY(!saved.contains(QString::fromStdString(HexFileNameValueName(1))));
    }

    void controlsFollowTheTemplate() {
        UseSampleConfiguration();
        QVERIFY(Open());
        QVERIFY(Control<QPushButton>("exit")->isDefault());
        QVERIFY(!Control<QPushButton>("go")->isDefault());
        QVERIFY(!dialog->windowIcon().isNull());
        QVERIFY(!Control<QLabel>("picture")->pixmap().isNull());
        QCOMPARE(Control<CFPListBox>("progressList")->selectionMode(),
                 QAbstractItemView::ExtendedSelection);

        // Maps a label's text, with its access key, to the control that key moves to. Comparing
        // the whole map also catches a missing or an extra buddy.
        QMap<QString, QString> buddies;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->buddy())
                buddies[label->text()] = label->buddy()->objectName();
        QCOMPARE(buddies, (QMap<QString, QString>{{"HEX &File:", "hexFile"},
                                                  {"P&ort:", "port"},
                                                  {"Memory &Type:", "memoryType"},
                                                  {"&Available Sequences:", "sequences"},
                                                  {"&Progress:", "progressList"}}));

        const QStringList order = {"hexFile",   "browse",       "port", "memoryType", "sequences",
                                   "manualCs0", "progressList", "go",   "about",      "exit"};
        QStringList visited;
        QWidget* widget = Box("hexFile");
        // The focus chain is a ring that also holds inner widgets and labels, so the walk ends on
        // returning to its start and notes only the named controls, at their first visit. The
        // result is the Tab order among them.
        do {
            if (order.contains(widget->objectName()) && !visited.contains(widget->objectName()))
                visited << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget != Box("hexFile"));
        QCOMPARE(visited, order);
    }

    void portList_data() {
        QTest::addColumn<QStringList>("serialPaths");
        QTest::addColumn<QString>("savedPort");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::addColumn<QString>("expectedSelection");
        QTest::addColumn<bool>("manualCs0Enabled");
        QTest::newRow("no serial ports")
            << QStringList{} << "" << kJtagAndScript << "JTAG (LPT1 0x378)" << false;
        // The saved text "/dev/ttys1" equals no entry, but ignoring case it is the beginning of
        // "/dev/ttyS10", which must be selected. A serial entry also enables the manual box.
        QTest::newRow("sorted ignoring case, restored by prefix")
            << QStringList{"/dev/ttyUSB1", "/dev/ttyS10", "/dev/serial/by-id/usb-B",
                           "/dev/serial/by-id/Usb-a"}
            << "/dev/ttys1"
            << QStringList{"/dev/serial/by-id/Usb-a", "/dev/serial/by-id/usb-B", "/dev/ttyS10",
                           "/dev/ttyUSB1"} +
                   kJtagAndScript
            << "/dev/ttyS10" << true;
        // Only the start of an entry counts: "script" picks "Script File", not the SVF entry
        // before it, which merely contains the word.
        QTest::newRow("saved script entry")
            << QStringList{"/dev/ttyUSB0"} << "script"
            << QStringList{"/dev/ttyUSB0"} + kJtagAndScript << "Script File" << false;
        // No entry begins with "COM1", so nothing is selected. The box does not fall back to its
        // first row, unlike the case where no port was saved.
        QTest::newRow("saved port gone")
            << QStringList{"/dev/ttyUSB0"} << "COM1" << QStringList{"/dev/ttyUSB0"} + kJtagAndScript
            << "" << false;
    }

    void portList() {
        QFETCH(QStringList, serialPaths);
        QFETCH(QString, savedPort);
        QFETCH(QStringList, expectedTexts);
        QFETCH(QString, expectedSelection);
        QFETCH(bool, manualCs0Enabled);
        UseTestConfiguration();
        for (const QString& path : serialPaths)
            serialPorts.push_back({path.toStdString(), "adapter at " + path.toStdString()});
        if (!savedPort.isEmpty())
            WriteSettingText(PortValue, savedPort.toStdString());
        QVERIFY(Open());

        QComboBox* port = Box("port");
        QCOMPARE(Texts(port), expectedTexts);
        // The data behind each row is checked against its text, since sorting must move both
        // together. A serial row also shows its description as a tooltip.
        for (int i = 0; i < port->count(); ++i) {
            QCOMPARE(port->itemData(i).value<PortSelection>(),
                     ExpectedSelection(port->itemText(i), i));
            if (port->itemText(i).startsWith('/'))
                QCOMPARE(port->itemData(i, Qt::ToolTipRole).toString(),
                         "adapter at " + port->itemText(i));
        }
        QCOMPARE(port->currentText(), expectedSelection);
        QCOMPARE(Control<QCheckBox>("manualCs0")->isEnabled(), manualCs0Enabled);
        OperationParameters parameters = Parameters();
        // With no port selected the parameter has all 32 bits set, a value that differs from the
        // selections checked in the other rows.
        if (expectedSelection.isEmpty())
            QCOMPARE(parameters.portSelection, 0xFFFFFFFFu);
        else
            QCOMPARE(parameters.portSelection,
                     ExpectedSelection(expectedSelection, port->currentIndex()));
    }

    void extraPortsFromTheSettingsAreListed() {
        UseTestConfiguration();
        // Paths that lead to no device are left out.
        WriteSettingText(ExtraPortsValue, "/dev/null; ;/dev/no-such-port;/dev/zero;");
        // Built directly rather than through Open, so that the real port listing runs in place of
        // the test's own list. Initialise fills the boxes, so the window need not be shown.
        dialog = std::make_unique<CFlashProgrammerDlg>(
            host, [] { return ListSerialPorts(ExtraSerialPortPaths()); });
        QVERIFY(dialog->Initialise());
        // The machine running the test may have serial ports of its own, so the list is searched
        // for the entries in question rather than compared as a whole. The fixed entries must
        // still close it.
        QStringList texts = Texts(Box("port"));
        QVERIFY(texts.contains("/dev/null"));
        QVERIFY(texts.contains("/dev/zero"));
        QVERIFY(!texts.contains("/dev/no-such-port"));
        QVERIFY(texts.endsWith(kJtagAndScript.back()));
    }

    void manualCs0FollowsThePortType() {
        UseTestConfiguration();
        serialPorts = {{"/dev/ttyUSB0", ""}};
        QVERIFY(Open());
        auto* manual = Control<QCheckBox>("manualCs0");
        // The click goes near the left edge, where the indicator is drawn, because the middle of a
        // wide check box may lie outside the part that reacts.
        QTest::mouseClick(manual, Qt::LeftButton, {}, QPoint(8, manual->height() / 2));
        QVERIFY(manual->isChecked());
        OperationParameters parameters = Parameters();
        // The parameter is the reverse of the box: ticking manual control turns the automatic
        // switching off.
        QVERIFY(!parameters.autoMuxCs);
        QCOMPARE(parameters.portSelection, MakePortSelection(PortType::Serial, 0));
        QCOMPARE(parameters.serialDevice, std::string("/dev/ttyUSB0"));

        // The fixed entries disable the box but must not clear its tick, so the user's choice is
        // still there on returning to a serial port.
        for (const QString& entry : kJtagAndScript) {
            Choose("port", entry);
            QVERIFY2(!manual->isEnabled(), qPrintable(entry));
            QVERIFY(manual->isChecked());
        }
        Choose("port", "/dev/ttyUSB0");
        QVERIFY(manual->isEnabled());
    }

    void memoryTypesRestored_data() {
        QTest::addColumn<QString>("savedType");
        QTest::addColumn<QString>("savedSequence");
        QTest::addColumn<QString>("expectedType");
        QTest::addColumn<QStringList>("expectedSequences");
        QTest::addColumn<QString>("expectedSequence");
        const QStringList alpha = {"Erase", "Program"};
        const QStringList beta = {"Program", "Verify", "Erase"};
        QTest::newRow("both found") << "Beta"
                                    << "Verify"
                                    << "Beta" << beta << "Verify";
        // "Gamma" is unknown, so the first type, Alpha, is taken. The saved sequence is still
        // searched for in Alpha and found at index 1, instead of resetting to the first.
        QTest::newRow("type gone: first type, sequence looked up there")
            << "Gamma"
            << "Program"
            << "Alpha" << alpha << "Program";
        // Beta is found but has no "Check", so its own first sequence, "Program", is chosen.
        QTest::newRow("sequence gone") << "Beta"
                                       << "Check"
                                       << "Beta" << beta << "Program";
        // "beta" does not match "Beta", so the first type is used; "Verify" is not in Alpha, which
        // leaves "Erase". Both fallbacks apply in this one row.
        QTest::newRow("names compare with case") << "beta"
                                                 << "Verify"
                                                 << "Alpha" << alpha << "Erase";
        QTest::newRow("type without sequences") << "Empty"
                                                << "Erase"
                                                << "Empty" << QStringList{} << "";
    }

    void memoryTypesRestored() {
        QFETCH(QString, savedType);
        QFETCH(QString, savedSequence);
        QFETCH(QString, expectedType);
        QFETCH(QStringList, expectedSequences);
        QFETCH(QString, expectedSequence);
        UseTestConfiguration();
        WriteSettingText(TypeValue, savedType.toStdString());
        WriteSettingText(TypeAvailableSeqValue, savedSequence.toStdString());
        QVERIFY(Open());
        QCOMPARE(Texts(Box("memoryType")), (QStringList{"Alpha", "Beta", "Empty"}));
        QCOMPARE(Box("memoryType")->currentText(), expectedType);
        QCOMPARE(Texts(Box("sequences")), expectedSequences);
        QCOMPARE(Box("sequences")->currentText(), expectedSequence);
    }

    void aTypeWithoutSequencesRefusesGo() {
        UseTestConfiguration();
        // This value is a marker: Alpha, the type first shown, has no such sequence, so finding it
        // again after Exit proves that the setting was left alone.
        WriteSettingText(TypeAvailableSeqValue, "Verify");
        QVERIFY(Open());
        Choose("memoryType", "Empty");
        QCOMPARE(Box("sequences")->count(), 0);
        QCOMPARE(Box("sequences")->currentIndex(), -1);
        // The box's index of -1 becomes 255 in the unsigned byte, which is how a missing sequence
        // reaches the engine.
        QCOMPARE(Parameters().sequenceIndex, std::uint8_t{255});

        Click("go");
        QCOMPARE(host.messages.size(), std::size_t{1});
        QCOMPARE(host.messages[0].text, QString("The sequence chosen is invalid"));
        QCOMPARE(host.messages[0].caption, QString("Test board"));
        QCOMPARE(host.messages[0].kind, MessageKind::Information);
        // The refusal comes back without leaving an operation behind: Go is usable at once and no
        // worker counts as running.
        QVERIFY(Control<QPushButton>("go")->isEnabled());
        QVERIFY(!dialog->OperationRunning());

        Click("exit");
        QCOMPARE(Setting(TypeValue), QString("Empty"));
        // With no current sequence Exit saves the type but does not overwrite the saved sequence
        // with an empty text.
        QCOMPARE(Setting(TypeAvailableSeqValue), QString("Verify"));

        // Exit only hides the dialog; the object lives until cleanup, so its boxes can still be
        // driven. Leaving the empty type must fill the list again and select its first entry.
        Choose("memoryType", "Beta");
        QCOMPARE(Texts(Box("sequences")), (QStringList{"Program", "Verify", "Erase"}));
        QCOMPARE(Box("sequences")->currentText(), QString("Program"));
    }

    void browseKeepsTheFiveMostRecentFiles() {
        UseTestConfiguration();
        QVERIFY(Open());
        // Each file goes to the top of a list limited to five, so after six files f6 leads and f1
        // has dropped out.
        for (int n = 1; n <= 6; ++n) {
            host.hexFiles.push(QString("/fw/f%1.hex").arg(n));
            Click("browse");
        }
        QCOMPARE(Texts(Box("hexFile")), (QStringList{"/fw/f6.hex", "/fw/f5.hex", "/fw/f4.hex",
                                                     "/fw/f3.hex", "/fw/f2.hex"}));
        QCOMPARE(Box("hexFile")->currentText(), QString("/fw/f6.hex"));

        // A file already listed moves from the fourth place to the top. The others keep their
        // order, nothing is listed twice and nothing drops out.
        host.hexFiles.push("/fw/f3.hex");
        Click("browse");
        QCOMPARE(Texts(Box("hexFile")), (QStringList{"/fw/f3.hex", "/fw/f6.hex", "/fw/f5.hex",
                                                     "/fw/f4.hex", "/fw/f2.hex"}));
        QCOMPARE(Box("hexFile")->currentIndex(), 0);

        // Names that differ in letter case are different files on Linux.
        host.hexFiles.push("/FW/F3.HEX");
        Click("browse");
        QCOMPARE(Texts(Box("hexFile")), (QStringList{"/FW/F3.HEX", "/fw/f3.hex", "/fw/f6.hex",
                                                     "/fw/f5.hex", "/fw/f4.hex"}));

        // A name that only begins like a listed one is another file.
        host.hexFiles.push("/fw/f4");
        Click("browse");
        QCOMPARE(Texts(Box("hexFile")),
                 (QStringList{"/fw/f4", "/FW/F3.HEX", "/fw/f3.hex", "/fw/f6.hex", "/fw/f5.hex"}));

        Click("browse"); // cancelled
        QCOMPARE(Box("hexFile")->count(), 5);
        QCOMPARE(Box("hexFile")->currentText(), QString("/fw/f4"));
    }

    void takeHexFileName_data() {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expectedHistory");
        QTest::addColumn<int>("expectedIndex");
        const QStringList three = {"/h/a.hex", "/h/b.hex", "/h/c.hex"};
        // An empty name is not stored, so the history stays as it was and the field stays empty.
        QTest::newRow("empty") << three << "" << three << -1;
        QTest::newRow("top entry") << three << "/h/a.hex" << three << 0;
        // A listed name moves to the top and becomes the selected row; in the rows with a new name
        // only the typed text in the field is checked.
        QTest::newRow("further down")
            << three << "/h/c.hex" << QStringList{"/h/c.hex", "/h/a.hex", "/h/b.hex"} << 0;
        QTest::newRow("other case: another file")
            << three << "/H/C.HEX" << QStringList{"/H/C.HEX", "/h/a.hex", "/h/b.hex", "/h/c.hex"}
            << -1;
        QTest::newRow("new name") << three << "/h/new.hex"
                                  << QStringList{"/h/new.hex", "/h/a.hex", "/h/b.hex", "/h/c.hex"}
                                  << -1;
        // "/h/b" is the beginning of "/h/b.hex" but must be added as a name of its own. Saved
        // ports are matched by their beginning; file names are not.
        QTest::newRow("beginning of a listed name")
            << three << "/h/b" << QStringList{"/h/b", "/h/a.hex", "/h/b.hex", "/h/c.hex"} << -1;
        // The history is full with five names: "/6" enters at the top and "/5", the last and so
        // the oldest, falls off.
        QTest::newRow("sixth name drops the oldest")
            << QStringList{"/1", "/2", "/3", "/4", "/5"} << "/6"
            << QStringList{"/6", "/1", "/2", "/3", "/4"} << -1;
    }

    // An index of -1 means the typed text stays in the edit field whatever the selection.
    void takeHexFileName() {
        QFETCH(QStringList, history);
        QFETCH(QString, typed);
        QFETCH(QStringList, expectedHistory);
        QFETCH(int, expectedIndex);
        UseTestConfiguration();
        // The stored names are numbered from 1, the list from 0, so history[0] goes into the first
        // value, the top entry of the box.
        for (int n = 0; n < history.size(); ++n)
            WriteSettingText(HexFileNameValueName(n + 1), history[n].toStdString());
        QVERIFY(Open());
        QCOMPARE(Texts(Box("hexFile")), history);
        TypeHexFile(typed);

        // This call must come before the history is compared, because reading the parameters is
        // what enters the typed name.
        QCOMPARE(QString::fromStdString(Parameters().hexFileName), typed);
        QCOMPARE(Texts(Box("hexFile")), expectedHistory);
        QCOMPARE(Box("hexFile")->currentText(), typed);
        if (expectedIndex >= 0)
            QCOMPARE(Box("hexFile")->currentIndex(), expectedIndex);
    }

    void settingsSurviveTheNextStart() {
        UseTestConfiguration();
        serialPorts = {{"/dev/ttyUSB0", ""}, {"/dev/ttyUSB1", ""}};
        WriteSettingText(HexFileNameValueName(4), "/old/four.hex");
        WriteSettingText(HexFileNameValueName(5), "/old/five.hex");
        QVERIFY(Open());
        // Browsed in the order c, b, a, the names end up as a, b, c, because the latest goes on
        // top. They take the first three places, so the two old names still belong in values 4 and
        // 5.
        for (const char* file : {"/fw/c.hex", "/fw/b.hex", "/fw/a.hex"}) {
            host.hexFiles.push(file);
            Click("browse");
        }
        Choose("port", "/dev/ttyUSB1");
        Choose("memoryType", "Beta");
        Choose("sequences", "Erase");
        QTest::mouseClick(Control<QCheckBox>("manualCs0"), Qt::LeftButton, {}, QPoint(8, 8));
        Click("exit");
        QCOMPARE(Setting("HEX File Name4"), QString("/old/four.hex"));

        // A second Open drops the first dialog and builds a new one in the same folder, so
        // whatever it shows must have come from the settings file.
        QVERIFY(Open());
        QCOMPARE(Texts(Box("hexFile")), (QStringList{"/fw/a.hex", "/fw/b.hex", "/fw/c.hex",
                                                     "/old/four.hex", "/old/five.hex"}));
        QCOMPARE(Box("port")->currentText(), QString("/dev/ttyUSB1"));
        QCOMPARE(Box("memoryType")->currentText(), QString("Beta"));
        QCOMPARE(Box("sequences")->currentText(), QString("Erase"));
        QVERIFY(Control<QCheckBox>("manualCs0")->isChecked());
    }

    void everyWayOfClosingSavesAndCloses_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Exit") << "exit";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("close box") << "close box";
        QTest::newRow("Enter in the HEX File box") << "enter";
    }

    void everyWayOfClosingSavesAndCloses() {
        QFETCH(QString, way);
        UseTestConfiguration();
        QVERIFY(Open());
        Choose("port", "Script File");
        if (way == "exit") {
            Click("exit");
        } else if (way == "escape") {
            // The key goes to the port box rather than the dialog, which shows that a focused
            // control lets Escape through.
            QTest::keyClick(Box("port"), Qt::Key_Escape);
        } else if (way == "close box") {
            dialog->close();
        } else {
            TypeHexFile("/fw/typed.hex");
            // Return in the edit field reaches Exit, the default button. The typed name was not
            // used for an operation, so it must not enter the history.
            QTest::keyClick(Box("hexFile")->lineEdit(), Qt::Key_Return);
            QCOMPARE(Box("hexFile")->count(), 0);
        }
        QVERIFY(!dialog->isVisible());
        // The result is the same for the four ways of closing, so a caller cannot tell them apart,
        // and none of them shows a message while nothing is running.
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(host.messages.empty());
        QCOMPARE(Setting(PortValue), QString("Script File"));
    }

    // Go loses the focus when it is disabled; the button that gets it must not take Enter.
    void enterReachesExitAfterAFailure() {
        // The file does not exist, so the operation starts and then fails, which takes the focus
        // from Go as it is disabled and enabled again.
        PrepareScriptLoad(QString::fromStdString(dir->File("missing.hex")));
        dialog->activateWindow();
        // Keyboard focus exists only in the active window; without this wait focusWidget could
        // return null.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        Control<QPushButton>("go")->setFocus();
        Click("go");
        QTRY_VERIFY(Control<QPushButton>("go")->isEnabled());
        QCOMPARE(LastLine(), QString("Operation failed"));
        // Exit must be reached as the default button, not because it holds the focus. The empty
        // list of modal titles then shows that Return did not press About, which comes next after
        // Go in the Tab order.
        QVERIFY(QApplication::focusWidget() != Control<QPushButton>("exit"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(host.modalTitles.isEmpty());
        QVERIFY(!dialog->isVisible());
    }

    // The dialog grows with its layout, and the memory types and sequences are shown whole.
    void theDialogResizesAndShowsWholeNames() {
        UseSampleConfiguration();
        QVERIFY(Open());
        for (const char* name : {"memoryType", "sequences"}) {
            QComboBox* box = Box(name);
            QStyleOptionComboBox option;
            // The style, not the widget, knows how much of the box is left for text beside the
            // arrow. That field must be at least as wide as the longest entry, measured in the
            // box's own font.
            option.initFrom(box);
            QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                       QStyle::SC_ComboBoxEditField, box);
            for (const QString& text : Texts(box))
                QVERIFY2(field.width() >= box->fontMetrics().horizontalAdvance(text),
                         qPrintable(text));
        }
        // The whole 200 pixels of extra width must go to the progress list. The comparison waits,
        // as the layout may need a turn of the event loop.
        int listWidth = Control<CFPListBox>("progressList")->width();
        dialog->resize(dialog->width() + 200, dialog->height() + 100);
        QTRY_COMPARE(Control<CFPListBox>("progressList")->width(), listWidth + 200);
    }

    void aboutShowsTheVersion() {
        UseTestConfiguration();
        QVERIFY(Open());
        Click("about");
        QCOMPARE(host.modalTitles, QStringList{"About Corvane"});
        // The label texts were collected by the fake host without running the About dialog, so
        // they can be read right after the click.
        QVERIFY(host.modalTexts.contains("Corvane Version 1.7.0.1"));
    }

    // The SVF entry writes the JTAG form and saves it through an SVF Save As.
    void svfFileRunsToTheEndWithAnSvfSaveAs() {
        QString svf = QString::fromStdString(dir->File("flash.svf"));
        // Queued before Go, because the worker asks for the file name during the run and an empty
        // queue would count as a cancel.
        host.scriptFiles.push(svf);
        UseSampleConfiguration();
        QVERIFY(Open());
        Choose("port", "JTAG Script File (SVF)");
        Choose("sequences", "Erase chip, program and verify");
        TypeHexFile(SAMPLE_RESOURCES "/samples/firmware.hex");
        Click("go");
        QTRY_VERIFY(Control<QPushButton>("go")->isEnabled());
        QCOMPARE(LastLine(), QString("Operation Ended Successfully"));
        QCOMPARE(host.saveAsRequests, 1);
        QVERIFY(host.lastSaveAsSvf);
        // TDO( introduces an expected read-back value in an SVF statement, so finding it shows
        // that the JTAG form was written and not the HCI script.
        QVERIFY(ReadWholeFile(svf.toStdString()).find("TDO(") != std::string::npos);
    }

    void scriptFileLoadRunsToTheEndWithTheSaveAsAnswered() {
        QString script = QString::fromStdString(dir->File("load.txt"));
        host.scriptFiles.push(script);
        QString hexFile = SAMPLE_RESOURCES "/samples/firmware.hex";
        PrepareScriptLoad(hexFile);
        Click("go");
        // Go is already disabled when the click returns. This makes it sound, here and in the
        // other tests, to take Go being enabled again as the end of the operation.
        QVERIFY(!Control<QPushButton>("go")->isEnabled());

        QTRY_VERIFY(Control<QPushButton>("go")->isEnabled());
        // Progress rewrites its own line, so of the percentages only the final 100% stays in the
        // list. The comparison covers the whole list and so also catches a stray line.
        QCOMPARE(Lines(), (QStringList{"Reading Boot File to Local Buffer", "Writing Boot to RAM",
                                       "Reading file to local buffer", "Loading 100%",
                                       "Operation Ended Successfully"}));
        QCOMPARE(Control<CFPListBox>("progressList")->selectedItems().size(), 1);
        // The last of the five lines, at index 4, is the only one selected, so the list follows
        // the newest line.
        QVERIFY(Control<CFPListBox>("progressList")->item(4)->isSelected());
        QCOMPARE(Control<QProgressBar>("progressBar")->text(), QString("0%"));
        QCOMPARE(host.saveAsRequests, 1);
        QVERIFY(!host.lastSaveAsSvf);
        QVERIFY(host.messages.empty());
        QCOMPARE(Texts(Box("hexFile")), QStringList{hexFile});

        std::string text = ReadWholeFile(script.toStdString());
        // Only the command and its first address are matched, since the data after them depends on
        // the boot loader.
        QVERIFY(text.find("Send_HCI_VS_Write_Memory_Block 0xFF05, 0x00800000, ") !=
                std::string::npos);
        // The script must end with the reset and a pause of 300 for the board to restart, and with
        // CR LF line ends even on Linux.
        QVERIFY(text.ends_with("Send_HCI_VS_HW_Reset 0xFE39\r\nSleep 300\r\n\r\n"));
    }

    void aSimulatedBoardIsErasedProgrammedAndVerified() {
        std::string flash = dir->File("flash.hex");
        SimBoardProcess board({"--family", "4", "--major", "2", "--minor", "1", "--erase-time-ms",
                               "300", "--dump", flash});
        // An empty path would mean the simulator gave no port, and later failures would hide that
        // cause.
        QVERIFY(!board.PortPath().empty());
        serialPorts = {{board.PortPath(), "simulated board"}};
        // The shipped sample image, named as a user in the sample folder names it (this picture
        // goes into the README).
        std::filesystem::create_directory_symlink(SAMPLE_RESOURCES "/samples",
                                                  dir->Path() / "samples");
        std::string image = SAMPLE_RESOURCES "/samples/firmware.hex";
        UseSampleConfiguration();
        QVERIFY(Open());
        Choose("port", QString::fromStdString(board.PortPath()));
        Choose("sequences", "Erase chip, program and verify");
        // A relative name must work as typed; it resolves through the link in the current folder.
        // The absolute name of the same file is kept for the comparison at the end.
        TypeHexFile("samples/firmware.hex");
        Click("go");
        // The erase and the transfer to another process can outlast the default wait of five
        // seconds, so up to 30 seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>("go")->isEnabled(), 30000);
        // Compared with a script load, a live serial run first switches the chip select and
        // reports the version read from the board. Erase, program and verify then end with one
        // percentage line each.
        QCOMPARE(Lines(),
                 (QStringList{"Setting MUX_CS to ROM", "Veltra3 Version 2.01",
                              "Reading Boot File to Local Buffer", "Writing Boot to RAM",
                              "Erasing - 100%", "Reading file to local buffer", "Programming 100%",
                              "Verifying 100%", "Operation Ended Successfully"}));
        QCOMPARE(host.messages.size(), std::size_t{1});
        // The request to reset is the only message of a successful serial run. Its trailing space
        // belongs to the text and is compared too.
        QCOMPARE(host.messages[0].text,
                 QString("Please reset the board (or turn power OFF then ON) "));

        // TALVIX_SCREENSHOT_DIR names where the README's picture goes; otherwise the grab is
        // only checked.
        QString folder = qEnvironmentVariable("TALVIX_SCREENSHOT_DIR",
                                              QString::fromStdString(dir->Path().string()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(dialog->grab().save(folder + "/corvane.png"));

        // Stopping the board makes it write its flash dump, so the comparison has to come after.
        // The exit status of 0 is checked as well.
        QCOMPARE(board.Stop(), 0);
        // The dump is cut to its first 0x800 bytes because srec_cmp also reports data present on
        // one side only. "same" is printed only when the comparison succeeds.
        QCOMPARE(CommandOutput("srec_cat " + flash +
                               " -intel -crop 0 0x800 -o - -intel | "
                               "srec_cmp - -intel " +
                               image + " -intel && echo same"),
                 std::string("same\n"));
    }

    // The JTAG entries reach the cable through the driver the setting "JTAG Driver" names.
    void aSimulatedJtagTargetIsErasedProgrammedAndVerified() {
        std::string flash = dir->File("flash.hex");
        SimTargetProcess target({"--erase-ms", "300", "--dump-hex", flash});
        QVERIFY(!target.Address().empty());
        // The variable is taken out of the environment so that the choice of driver comes from the
        // setting written next, whatever the machine running the test has set.
        qunsetenv(JtagDriverVariable);
        WriteSettingText(JtagDriverValue, "remote_bitbang " + target.Address());
        std::string error;
        std::unique_ptr<JtagDriver> jtagDriver = MakeJtagDriver(ChosenJtagDriver(), error);
        std::string image = dir->File("image.hex");
        CommandOutput("srec_cat -generate 0 0x1000 -random -o " + image + " -intel");
        UseSampleConfiguration();
        // The dialog gets a plain pointer; the test keeps ownership of the driver and must hold it
        // until the operation has ended.
        QVERIFY(Open(jtagDriver.get()));
        Choose("port", "JTAG (LPT2 0x278)");
        Choose("sequences", "Erase chip, program and verify");
        TypeHexFile(QString::fromStdString(image));
        Click("go");
        QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>("go")->isEnabled(), 30000);
        // Over JTAG no boot loader is loaded and no chip select is switched, so the list starts
        // with the erase. There is no request to reset either, hence the check for no messages.
        QCOMPARE(Lines(),
                 (QStringList{"Erasing - 100%", "Reading file to local buffer", "Programming 100%",
                              "Verifying 100%", "Operation Ended Successfully"}));
        QVERIFY(host.messages.empty());

        QCOMPARE(target.Stop(), 0);
        // The random image covers 0x1000 bytes, so the dump is cut to the same 4 KB before the two
        // are compared.
        QCOMPARE(CommandOutput("srec_cat " + flash +
                               " -intel -crop 0 0x1000 -o - -intel | "
                               "srec_cmp - -intel " +
                               image + " -intel && echo same"),
                 std::string("same\n"));
    }

    void engineMessagesUseTheTitleForAnEmptyCaption() {
        // The empty file name is refused by the engine after Go, unlike an invalid sequence, so
        // the run ends with a failure line in the list as well as a message.
        PrepareScriptLoad("");
        Click("go");
        QTRY_COMPARE(LastLine(), QString("Operation failed"));
        QTRY_VERIFY(Control<QPushButton>("go")->isEnabled());
        QCOMPARE(host.messages.size(), std::size_t{1});
        QCOMPARE(host.messages[0].text, QString("Please Select a file name "));
        // The caption falls back to the dialog's title, which the sample configuration supplies.
        QCOMPARE(host.messages[0].caption, kSampleTitle);
        QCOMPARE(host.messages[0].kind, MessageKind::Information);
    }

    void exitDuringAnOperationAsksAndSavesAnyway_data() {
        QTest::addColumn<MessageButton>("answer");
        QTest::newRow("No: the dialog stays") << MessageButton::No;
        QTest::newRow("Yes: the dialog closes") << MessageButton::Yes;
    }

    void exitDuringAnOperationAsksAndSavesAnyway() {
        QFETCH(MessageButton, answer);
        host.answer = answer;
        host.scriptFiles.push(QString::fromStdString(dir->File("load.txt")));
        bool runningAtExit = false;
        // The callback runs while the worker waits for a file name, which makes the moment of the
        // Exit click certain instead of a matter of timing.
        host.duringSaveAs = [&] {
            runningAtExit = dialog->OperationRunning();
            Click("exit");
        };
        PrepareScriptLoad(SAMPLE_RESOURCES "/samples/firmware.hex");
        Click("go");
        // With either answer the operation still runs to its successful end. The wait also keeps
        // the locals captured by the callback alive until the worker has used them.
        QTRY_COMPARE(LastLine(), QString("Operation Ended Successfully"));

        QVERIFY(runningAtExit);
        QCOMPARE(host.messages.size(), std::size_t{1});
        QCOMPARE(host.messages[0].text,
                 QString("Are you sure you want to stop current operation and exit?"));
        QCOMPARE(host.messages[0].caption, QString("Warning"));
        QCOMPARE(host.messages[0].kind, MessageKind::Question);
        // The settings are saved even when the answer is No and the dialog stays, so saving does
        // not depend on the answer.
        QCOMPARE(Setting(PortValue), QString("Script File"));
        QCOMPARE(Setting(TypeAvailableSeqValue), QString("Load into RAM"));
        QCOMPARE(dialog->isVisible(), answer == MessageButton::No);
    }

    // Go pressed the moment the engine ends an operation, before its worker is done with it:
    // the new operation still counts as running, so Exit does not join a worker that waits on
    // the dialog.
    void goAtTheEndOfAnOperationStartsOneThatCountsAsRunning() {
        host.answer = MessageButton::Yes;
        host.scriptFiles.push(QString::fromStdString(dir->File("first.txt")));
        host.scriptFiles.push(QString::fromStdString(dir->File("second.txt")));
        bool runningAtExit = false;
        // Returns at once for the first operation, so that one ends normally. Exit is clicked only
        // in the second, which was started from inside the end of the first.
        host.duringSaveAs = [&] {
            if (host.saveAsRequests < 2)
                return;
            runningAtExit = dialog->OperationRunning();
            Click("exit");
        };
        PrepareScriptLoad(SAMPLE_RESOURCES "/samples/firmware.hex");
        auto* go = Control<QPushButton>("go");
        // Calls Go from within the event that enables the button, the earliest moment a user could
        // press it. The count is 1 only after the first operation; when the second one ends it is
        // 2, so no third is started.
        EnabledWatch goAgain(go, [&] {
            if (host.saveAsRequests == 1)
                dialog->Go();
        });
        Click("go");
        // A count of 2 proves that the second operation got as far as its Save As, so the Go from
        // inside the event was not lost.
        QTRY_COMPARE(host.saveAsRequests, 2);
        QVERIFY(runningAtExit);
        QVERIFY(!dialog->isVisible());
        // The dialog is hidden before its worker has finished. Waiting here keeps the watch and
        // the captured locals alive until nothing can call them.
        QTRY_VERIFY(!dialog->OperationRunning());
    }

    void noConfigurationEndsWithExitCodeOne() {
        // This folder is never created, and no configuration is put in the current folder either,
        // so both places searched fail.
        WriteSettingText(InstallDirValue, dir->File("empty"));
        CFlashProgrammerApp program(host, [] { return std::vector<SerialPortEntry>{}; });
        QCOMPARE(program.Run(), 1);
        QCOMPARE(host.messages.size(), std::size_t{1});
        QCOMPARE(host.messages[0].text, QString("Cannot Find XML file"));
        // The title comes from the configuration, and without one the caption passed to the host
        // is empty.
        QCOMPARE(host.messages[0].caption, QString());
        QCOMPARE(host.messages[0].kind, MessageKind::Error);
        // The detail names both paths in the order tried, the current folder first and the install
        // folder second, each with its own reason.
        QCOMPARE(host.messages[0].detail,
                 QString::fromStdString("cannot read " + dir->File("Data/Corvane.xml") +
                                        ": No such file or directory; cannot read " +
                                        dir->File("empty") +
                                        "/Data/Corvane.xml: No such file or directory"));
    }

    // Icon and buttons travel as int, because only the two message enums are registered for use in
    // the table.
    void messageBoxesHaveTheIconAndButtonsOfTheirKind_data() {
        QTest::addColumn<MessageKind>("kind");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<MessageButton>("pressed");
        QTest::newRow("Information") << MessageKind::Information << int(QMessageBox::Information)
                                     << int(QMessageBox::Ok) << MessageButton::Ok;
        QTest::newRow("Warning") << MessageKind::Warning << int(QMessageBox::Warning)
                                 << int(QMessageBox::Ok) << MessageButton::Ok;
        QTest::newRow("Error") << MessageKind::Error << int(QMessageBox::Critical)
                               << int(QMessageBox::Ok) << MessageButton::Ok;
        // A question has two buttons. Expecting No shows that the result follows the button
        // pressed and is not simply the first one.
        QTest::newRow("Question answered No")
            << MessageKind::Question << int(QMessageBox::Question)
            << int(QMessageBox::Yes | QMessageBox::No) << MessageButton::No;
        // The value 9 matches no named kind and must fall back to an information box with Ok,
        // rather than a box without icon or buttons.
        QTest::newRow("unknown kind")
            << static_cast<MessageKind>(9) << int(QMessageBox::Information) << int(QMessageBox::Ok)
            << MessageButton::Ok;
    }

    void messageBoxesHaveTheIconAndButtonsOfTheirKind() {
        QFETCH(MessageKind, kind);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(MessageButton, pressed);
        int shownIcon = -1;
        int shownButtons = -1;
        QString shownCaption;
        // ShowMessage blocks in the modal loop of its box, so the inspection has to be scheduled
        // beforehand. The timer fires inside that loop, reads the box and clicks a button, which
        // lets the call return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shownIcon = box->icon();
            shownButtons = int(box->standardButtons());
            shownCaption = box->windowTitle();
            box->button(pressed == MessageButton::No    ? QMessageBox::No
                        : pressed == MessageButton::Yes ? QMessageBox::Yes
                                                        : QMessageBox::Ok)
                ->click();
        });
        QtCorvaneDialogHost real;
        // The real host is used here, and its result must be the button that the timer clicked.
        // The values read in the timer are valid only after this call.
        QCOMPARE(real.ShowMessage(nullptr, "text", "caption", kind), pressed);
        QCOMPARE(shownIcon, icon);
        QCOMPARE(shownButtons, buttons);
        QCOMPARE(shownCaption, QString("caption"));
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. As the class
// with Q_OBJECT is defined in a source file, its generated moc code has to be included below it.
QTEST_MAIN(CFlashProgrammerDlgTest)
#include "CFlashProgrammerDlgTest.moc"
