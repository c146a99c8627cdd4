#include "traceaddin/CLoggerSetupDlg.h"
#include "tests/common/DialogControls.h"
#include "tests/common/TempDir.h"
#include "tests/sim/TraceTargetProcess.h"
#include "tests/traceaddin/LoopbackServer.h"
#include "tests/traceaddin/QtWait.h"
#include "traceaddin/LoggerControl.h"
#include "traceaddin/LoggerSetupDlgHost.h"
#include "traceaddin/ModuleNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <sstream>

namespace {

// Collects the error texts the dialog reports, so that a test can compare them and nothing waits
// for a user to close a message box.
class FakeHost : public LoggerSetupDlgHost {
  public:
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    QStringList errors;
};

// A flag text of 60 characters from its two parts.
FilterFlags Flags(const std::string& modules, const std::string& severities) {
    // The first 49 characters are the module flags and the last 11 the severity and extra flags.
    // Neither length is checked here, so callers have to pass parts of exactly that size.
    return modules + severities;
}

constexpr const char* kStore = "libzeltotrace";

// The text the target should receive for the 11 severity and extra flags: 3 + 11 + 1 = 15
// characters, which the framing test below sees as length byte 0f.
std::string SeverityCommand(const std::string& flags) {
    return "42X" + flags + "0";
}
// The counterpart for the 49 module flags: 2 + 49 + 1 = 52 characters, or 34 in hex in the frame's
// length.
std::string ModuleCommand(const std::string& flags) {
    return "45" + flags + "0";
}
// Splits the 60 flags at position 49 and returns both commands in the order the dialog sends them,
// severities before modules.
std::vector<std::string> FilterCommands(const FilterFlags& flags) {
    return {SeverityCommand(flags.substr(49)), ModuleCommand(flags.substr(0, 49))};
}

// zelto-sim-target on a free port, and what its log shows.
class SimTarget {
  public:
    struct Command {
        std::string bytes; // as they arrived, in hex: "ff 02 00 35 31"
        std::string text;  // "51"
    };

    // The target runs in the test's own folder, so the TempDir has to outlive this object.
    explicit SimTarget(const TempDir& dir, std::vector<std::string> arguments = {})
        : process_(dir.Path().string(), WithFreePort(std::move(arguments))) {}

    int Port() const { return process_.Port(); }
    std::string RemoteName() const { return "127.0.0.1:" + std::to_string(Port()); }
    bool Logged(const std::string& text) const {
        return process_.Log().find(text) != std::string::npos;
    }
    void Stop() { process_.Stop(); }

    // The commands logged so far ("command HEX \"TEXT\"" each), in order of arrival.
    std::vector<Command> Commands() const {
        // Reparses the whole log on each call, so a caller gets a snapshot and has to ask again to
        // see later commands.
        std::vector<Command> commands;
        std::istringstream log(process_.Log());
        std::string line;
        const std::string start = "command ";
        // A last line without its newline sets eof and is left out: the target may still be
        // writing it, and half a command must not be counted. A later call picks it up once it is
        // complete.
        while (std::getline(log, line) && !log.eof()) {
            std::size_t quote = line.find(" \"");
            if (!line.starts_with(start) || quote == std::string::npos || !line.ends_with('"'))
                continue;
            // For `command ff 02 00 35 31 "51"` the quote search stops at 22, so the bytes are the
            // 14 characters from 8 and the text is the 27 - 22 - 3 = 2 characters from 24, without
            // either quote mark.
            commands.push_back({line.substr(start.size(), quote - start.size()),
                                line.substr(quote + 2, line.size() - quote - 3)});
        }
        return commands;
    }
    std::vector<std::string> CommandTexts() const {
        std::vector<std::string> texts;
        for (const Command& command : Commands())
            texts.push_back(command.text);
        return texts;
    }

  private:
    static std::vector<std::string> WithFreePort(std::vector<std::string> arguments) {
        // Port 0 lets the system pick a free port, which Port() reports afterwards. The pair goes
        // in front, so the test's own arguments follow it unchanged.
        arguments.insert(arguments.begin(), {"--port", "0"});
        return arguments;
    }

    TraceTargetProcess process_;
};

// A port on which nothing listens: taken from the system, then given back.
int ClosedPort() {
    LoopbackServer server;
    int port = server.Port();
    server.StopListening();
    return port;
}

} // namespace

class CLoggerSetupDlgTest : public QObject {
    Q_OBJECT

  private:
    // Looks in `shown` rather than `dialog`, so the same helpers also work on the modal dialog
    // that SetupDialog creates for itself.
    template <typename T> T* Control(const char* name) { return FindControl<T>(shown, name); }
    void Click(const char* name) { ClickControl(shown, name); }
    // The temporary byte array lives until the end of the full expression, so the pointer stays
    // valid throughout the click.
    void ClickFlag(int position) { Click(QString("flag%1").arg(position).toUtf8().constData()); }
    QString Status() { return Control<QLineEdit>("status")->text(); }
    QString ConnectCaption() { return Control<QPushButton>("connect")->text(); }
    // Changes the text of the edit field as typing would, without selecting a list entry, so names
    // that are not listed can be entered too.
    void SetProfileName(const QString& name) {
        Control<QComboBox>("profileName")->setEditText(name);
    }
    QStringList ListedProfiles() {
        QStringList names;
        auto* combo = Control<QComboBox>("profileName");
        for (int i = 0; i < combo->count(); ++i)
            names << combo->itemText(i);
        return names;
    }
    // Reads the check boxes back in flag order, position 0 to FilterFlagCount - 1, so the result
    // can be compared directly with a stored flag text.
    FilterFlags ShownFlags() {
        FilterFlags flags;
        for (int i = 0; i < FilterFlagCount; ++i)
            flags += Control<QCheckBox>(QString("flag%1").arg(i).toUtf8().constData())->isChecked()
                         ? '1'
                         : '0';
        return flags;
    }

    // The profile path and the control's protocol version are handed over here, so a test that
    // wants another path has to set it first. The dialog is registered with the control before it
    // is shown, so that connection news can reach it.
    void OpenDialog(const ZeltoSettings& settings = {}) {
        dialog = std::make_unique<CLoggerSetupDlg>(*control, settings, control->ProtocolVersion(),
                                                   profilePath, host);
        control->SetSetupDialog(dialog.get());
        shown = dialog.get();
        dialog->show();
    }
    // Runs steps on the dialog that SetupDialog shows, once it is up.
    void WhenSetupDialogOpens(std::function<void()> steps) {
        // SetupDialog blocks until its dialog closes, so the steps have to be queued beforehand;
        // this timer fires inside the modal event loop. Whatever the steps capture by reference
        // has to live until SetupDialog returns.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, steps] {
            // The cast gives null while no modal widget is up or when it is of another class, and
            // the timer then tries again at its next tick.
            shown = qobject_cast<CLoggerSetupDlg*>(QApplication::activeModalWidget());
            if (!shown)
                return;
            // Deletion is deferred because the timer is still emitting the signal that runs this
            // lambda. Stopping it before the steps keeps an event loop nested inside them from
            // starting the steps a second time.
            poll->deleteLater();
            poll->stop();
            steps();
        });
        poll->start(10);
    }
    // Opens the dialog on the target and connects; true once the greeting and the filters
    // have arrived.
    bool ConnectDialog(SimTarget& target, const ZeltoSettings& settings = {}) {
        // Takes the flags and the reconnect choice from `settings` but replaces the remote name
        // with the target's address, which is why callers can leave the name empty.
        OpenDialog({target.RemoteName(), settings.filterFlags, settings.autoReconnect});
        Click("connect");
        // Three commands follow a connection: the greeting \"51\", the severity command and the
        // module command. Tests that go on to change something count from there.
        return WaitUntil([&] { return target.Commands().size() >= 3; });
    }
    void WriteProfiles(const std::string& text) { WriteWholeFile(profilePath, text); }

    std::unique_ptr<TempDir> dir;
    std::string profilePath;
    std::unique_ptr<LoggerControl> control;
    FakeHost host;
    std::unique_ptr<CLoggerSetupDlg> dialog;
    // Not owned: points either to `dialog` or to the dialog that a running SetupDialog call owns,
    // and is stale once that call has returned.
    CLoggerSetupDlg* shown = nullptr;

  private slots:
    // Qt Test calls this before each test function and each of its data rows, so no row sees the
    // profiles, settings or errors of another.
    void init() {
        dir = std::make_unique<TempDir>();
        profilePath = dir->File("libzeltotrace.ini");
        host = FakeHost();
        // Settings and the profiles of SetupDialog stay in this test's folder.
        QString config = QString::fromStdString(dir->File("config"));
        qputenv("HOME", dir->Path().c_str());
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        // setPath affects QSettings objects created afterwards, so it has to come before the
        // LoggerControl is built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        control = std::make_unique<LoggerControl>(kStore);
    }

    // Runs even after a failed check has left the test early. The control lets go of the dialog
    // before the dialog is destroyed, the dialog goes before the control it refers to, and the
    // folder goes last.
    void cleanup() {
        if (control)
            control->SetSetupDialog(nullptr);
        shown = nullptr;
        dialog.reset();
        control.reset();
        dir.reset();
    }

    void opensWithTheObjectsValues() {
        // Sets positions 0, 48, 49, 55 and 59: the first and last module, the first and last
        // numbered severity and the last extra flag. A box wired one place off at any of these
        // ends would show up in the comparison.
        FilterFlags flags = Flags(std::string("1").append(47, '0').append("1"), "10000010001");
        OpenDialog({"target.lab", flags, true});
        QCOMPARE(dialog->windowTitle(), QString("Setup"));
        QCOMPARE(Control<QLineEdit>("remoteName")->text(), QString("target.lab"));
        QCOMPARE(Status(), QString("Disconnected!"));
        QCOMPARE(ConnectCaption(), QString("&Connect"));
        QVERIFY(Control<QCheckBox>("autoReconnect")->isChecked());
        QCOMPARE(Control<QLineEdit>("messagesLost")->text(), QString("0 Messages"));
        QCOMPARE(Control<QLineEdit>("queueSize")->text(), QString("0k"));
        QCOMPARE(Control<QProgressBar>("messagesRate")->minimum(), 1);
        QCOMPARE(Control<QProgressBar>("messagesRate")->maximum(), 10);
        QCOMPARE(ShownFlags(), flags);
        QCOMPARE(Control<QComboBox>("profileName")->currentText(), QString());
        // No profile file exists yet, so there is nothing to load and the button starts disabled.
        QVERIFY(!Control<QPushButton>("loadProfile")->isEnabled());
        QCOMPARE(dialog->Settings().filterFlags, flags);
    }

    void controlsCarryTheirTextsAndMnemonics() {
        OpenDialog();
        for (int module = 0; module < ModuleFlagCount; ++module)
            QCOMPARE(Control<QCheckBox>(QString("flag%1").arg(module).toUtf8().constData())->text(),
                     QString(ModuleNames[static_cast<std::size_t>(module)]));
        QStringList severities;
        for (int i = ModuleFlagCount; i < FilterFlagCount; ++i)
            severities << Control<QCheckBox>(QString("flag%1").arg(i).toUtf8().constData())->text();
        QCOMPARE(severities, (QStringList{"Init (1)", "Information (2)", "Warning (3)", "Error (4)",
                                          "Fatal Error (5)", "SM (6)", "Cosole (7)", "Debug RX",
                                          "Debug TX", "Debug Control", "OMBRA Record"}));
        QStringList buttons;
        for (const char* name :
             {"setAllModules", "clearAllModules", "setAllSeverities", "clearAllSeverities",
              "saveProfile", "loadProfile", "deleteProfile", "ok", "cancel"})
            buttons << Control<QPushButton>(name)->text();
        QCOMPARE(buttons, (QStringList{"Set All", "Clear All", "Set All", "Clear All", "&Save",
                                       "&Load", "D&elete", "&OK", "C&ancel"}));
        QStringList groups;
        // findChildren follows the order of the object tree, so this comparison fixes the order of
        // the groups as well as their titles.
        for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
            groups << group->title();
        QCOMPARE(groups,
                 (QStringList{"Remote Details", "Messages Info", "Queue Info", "&Module Filter",
                              "&Profiles", "Severity Filter", "Extra Filters"}));
        // The label is found by its text; its buddy then shows that the mnemonic moves the focus
        // to the address field.
        QLabel* remoteLabel = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == "&Remote Name:")
                remoteLabel = label;
        QVERIFY(remoteLabel);
        QCOMPARE(remoteLabel->buddy(), Control<QWidget>("remoteName"));
        QVERIFY(Control<QPushButton>("ok")->isDefault());
    }

    void aFailedConnectionShowsWhy_data() {
        QTest::addColumn<QString>("remoteName");
        QTest::addColumn<QString>("status");
        // The data function runs once before the rows, so the port has already been given back by
        // the time the dialog tries it.
        QTest::newRow("refused") << QString("127.0.0.1:%1").arg(ClosedPort())
                                 << "Error - Connection refused";
        // 99999 is above the highest port number, 65535, so the text is not split into host and
        // port and comes back whole in the message.
        QTest::newRow("not a name") << "127.0.0.1:99999"
                                    << "Error connecting - not a host name or address: "
                                       "\"127.0.0.1:99999\"";
    }
    void aFailedConnectionShowsWhy() {
        QFETCH(QString, remoteName);
        QFETCH(QString, status);
        OpenDialog();
        Control<QLineEdit>("remoteName")->setText(remoteName);
        Click("connect");
        // Read without waiting: the attempt has finished, and the status is in place, when the
        // click returns.
        QCOMPARE(Status(), status);
        QCOMPARE(ConnectCaption(), QString("&Connect"));
        QVERIFY(!control->IsConnected());
        // A name that failed to connect still stays in the dialog's settings.
        QCOMPARE(dialog->Settings().remoteName, remoteName.toStdString());
    }

    void savedProfilesLoadBackAndNamesDifferingInCaseAreTwo() {
        OpenDialog();
        // Clearing all modules and then clicking box 3 gives the module text 0001 followed by 45
        // zeros, which is saved as \"Quiet\".
        Click("clearAllModules");
        ClickFlag(3);
        SetProfileName("Quiet");
        Click("saveProfile");
        // The second profile differs from the first in the severities alone, so loading the wrong
        // one of the two names would be noticed.
        Click("setAllSeverities");
        SetProfileName("quiet");
        Click("saveProfile");
        QVERIFY(host.errors.isEmpty());
        QCOMPARE(ListedProfiles(), (QStringList{"Quiet", "quiet"}));
        QCOMPARE(Control<QComboBox>("profileName")->currentText(), QString("quiet"));
        QVERIFY(Control<QPushButton>("loadProfile")->isEnabled());

        // Moves the boxes away from both saved profiles, so that the loads below have something to
        // change.
        Click("setAllModules");
        SetProfileName("Quiet");
        Click("loadProfile");
        FilterFlags quiet = Flags("0001" + std::string(45, '0'), std::string(11, '0'));
        QCOMPARE(ShownFlags(), quiet);
        QCOMPARE(dialog->Settings().filterFlags, quiet);
        SetProfileName("quiet");
        Click("loadProfile");
        QCOMPARE(ShownFlags(), Flags("0001" + std::string(45, '0'), std::string(11, '1')));
        QVERIFY(host.errors.isEmpty());
    }

    void aFullProfileListSavesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("new name") << "fresh";
        // With 32 profiles in the file even saving over an existing one is refused: the count is
        // what matters, not whether the name is new.
        QTest::newRow("listed name") << "p5";
    }
    void aFullProfileListSavesNothing() {
        QFETCH(QString, name);
        std::string text;
        for (int i = 0; i < 32; ++i)
            text += "[p" + std::to_string(i) + "]\nModuleFlag=1\n";
        WriteProfiles(text);
        OpenDialog();
        SetProfileName(name);
        Click("saveProfile");
        QCOMPARE(host.errors, QStringList{"You have reached the maximum number of profiles. The "
                                          "profile was not saved."});
        // The refused save leaves the file as it was, byte for byte.
        QCOMPARE(ReadWholeFile(profilePath), text);

        // Deleting one profile leaves 31, and the same save then goes through. The error count
        // staying at 1 shows that neither step reported anything.
        SetProfileName("p0");
        Click("deleteProfile");
        SetProfileName(name);
        Click("saveProfile");
        QCOMPARE(host.errors.size(), 1);
        QVERIFY(ListedProfiles().contains(name));
        QVERIFY(!ListedProfiles().contains("p0"));
    }

    void onlyTheFirst32SectionsAreListed() {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "[p" + std::to_string(i) + "]\n";
        WriteProfiles(text);
        OpenDialog();
        QStringList expected;
        for (int i = 0; i < 32; ++i)
            expected << QString("p%1").arg(i);
        // Both lists are sorted because the test is about which names appear, not in what order.
        // As text, p10 comes before p2, but equally in both lists.
        QStringList listed = ListedProfiles();
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
    }

    void deletingTheLastProfileDisablesLoad() {
        WriteProfiles("[only]\nModuleFlag=0\n");
        OpenDialog();
        QVERIFY(Control<QPushButton>("loadProfile")->isEnabled());
        SetProfileName("only");
        Click("deleteProfile");
        QVERIFY(host.errors.isEmpty());
        QCOMPARE(ListedProfiles(), QStringList());
        QVERIFY(!Control<QPushButton>("loadProfile")->isEnabled());
        // Removing the one section takes its lines along, so the file remains but is empty.
        QCOMPARE(ReadWholeFile(profilePath), std::string());
    }

    void profileButtonsExplainWhatIsWrong_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("error");
        const QString noName = "Choose a profile name first.";
        QTest::newRow("save without a name") << ""
                                             << "saveProfile" << noName;
        QTest::newRow("load without a name") << ""
                                             << "loadProfile" << noName;
        QTest::newRow("delete without a name") << ""
                                               << "deleteProfile" << noName;
        // \"KEPT\" differs from the stored \"kept\" in case alone, which is enough to make it
        // unknown.
        QTest::newRow("load an unknown name")
            << "KEPT"
            << "loadProfile"
            << "Cannot find selected profile. The profile was not loaded.";
        QTest::newRow("delete an unknown name")
            << "KEPT"
            << "deleteProfile"
            << "Cannot find the selected profile. The profile could not be deleted.";
    }
    void profileButtonsExplainWhatIsWrong() {
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(QString, error);
        const std::string text = "[kept]\nModuleFlag=0\n";
        WriteProfiles(text);
        OpenDialog();
        // Takes the boxes off their opening state, so a refused action that reset them would be
        // seen in the last comparison.
        Click("flag0");
        SetProfileName(name);
        Click(button.toUtf8().constData());
        QCOMPARE(host.errors, QStringList{error});
        QCOMPARE(ReadWholeFile(profilePath), text);
        QCOMPARE(ListedProfiles(), QStringList{"kept"});
        QCOMPARE(ShownFlags(), Flags("0" + std::string(48, '1'), std::string(11, '0')));
    }

    void aFailedSaveSaysSoAndListsNothingNew() {
        // \"blocked\" is an ordinary file, so no path below it can be created and the save has to
        // fail. The path is changed before OpenDialog because that is where the dialog receives
        // it.
        WriteWholeFile(dir->File("blocked"), "");
        profilePath = dir->File("blocked/libzeltotrace.ini");
        OpenDialog();
        SetProfileName("mine");
        Click("saveProfile");
        QCOMPARE(host.errors, QStringList{"Error saving the profile. The profile was not saved."});
        QCOMPARE(ListedProfiles(), QStringList());
    }

    // What a stored value does not cover: modules reported, severities and extras off.
    void shortStoredFlagsLoadAsModulesOnSeveritiesOff() {
        WriteProfiles("[short]\nSeverityFlag=1x1\nModuleFlag=0a\n[modules only]\nModuleFlag=0\n");
        // Opens with the opposite of the fill values, modules off and severities on, so the
        // expected fill cannot simply be left over from before the load.
        OpenDialog({"127.0.0.1", Flags(std::string(49, '0'), std::string(11, '1')), false});
        SetProfileName("short");
        Click("loadProfile");
        // Of \"1x1\" the x counts as off, giving 101, and the eight missing severities are off. Of
        // \"0a\" both characters count as off, giving 00, and the 47 missing modules are on.
        FilterFlags shortFlags = Flags("00" + std::string(47, '1'), "101" + std::string(8, '0'));
        QCOMPARE(dialog->Settings().filterFlags, shortFlags);
        QCOMPARE(ShownFlags(), shortFlags);
        // A profile without a SeverityFlag key leaves the severities alone, unlike one whose value
        // is too short. Turning them all on first makes that visible.
        Click("setAllSeverities");
        SetProfileName("modules only");
        Click("loadProfile");
        QCOMPARE(dialog->Settings().filterFlags,
                 Flags("0" + std::string(48, '1'), std::string(11, '1')));
    }

    void connectingGreetsAndSendsTheFiltersThenDisconnectingSaysGoodbye() {
        SimTarget target(*dir);
        // A positive port shows that the target process has started and is listening.
        QVERIFY(target.Port() > 0);
        FilterFlags flags = Flags(std::string(48, '0') + "1", "00110000001");
        QVERIFY(ConnectDialog(target, {"", flags, false}));
        QCOMPARE(Status(), QString("Connected!"));
        QCOMPARE(ConnectCaption(), QString("&Disconnect"));
        std::vector<SimTarget::Command> commands = target.Commands();
        QCOMPARE(target.CommandTexts(),
                 (std::vector<std::string>{"51", SeverityCommand("00110000001"),
                                           ModuleCommand(flags.substr(0, 49))}));
        // Once connected the dialog holds protocol version 3: every command is framed.
        QCOMPARE(commands[0].bytes, std::string("ff 02 00 35 31"));
        // A frame is ff, the length in two bytes with the low one first, then the text. Here 0f 00
        // is 15 and 34 32 58 spells \"42X\"; in the next check 34 00 is 52 and 34 35 spells
        // \"45\".
        QVERIFY(commands[1].bytes.starts_with("ff 0f 00 34 32 58"));
        QVERIFY(commands[2].bytes.starts_with("ff 34 00 34 35"));

        Click("connect");
        // The last command is looked at only after the target has logged the close; until then the
        // goodbye \"50\" may still be on its way.
        QVERIFY(WaitUntil([&] { return target.Logged("client closed the connection"); }));
        QCOMPARE(target.CommandTexts().back(), std::string("50"));
        QTRY_COMPARE(Status(), QString("Disconnected!"));
        QCOMPARE(ConnectCaption(), QString("&Connect"));
        QVERIFY(!control->IsConnected());
    }

    void eachFilterChangeSendsTheSeverityThenTheModuleCommand_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("modules");
        QTest::addColumn<QString>("severities");
        // Starting from modules 0101... and severities 10101010101.
        QString modules = QString("01").repeated(25).left(49);
        QTest::newRow("module box")
            << "flag3" << QString(modules).replace(3, 1, "0") << "10101010101";
        // Position 49 is the first severity and position 59 the last extra flag, so these two rows
        // cover both ends of the second command.
        QTest::newRow("severity box") << "flag49" << modules << "00101010101";
        QTest::newRow("extra box") << "flag59" << modules << "10101010100";
        QTest::newRow("set all modules") << "setAllModules" << QString(49, '1') << "10101010101";
        QTest::newRow("clear all modules")
            << "clearAllModules" << QString(49, '0') << "10101010101";
        QTest::newRow("set all severities") << "setAllSeverities" << modules << QString(11, '1');
        QTest::newRow("clear all severities")
            << "clearAllSeverities" << modules << QString(11, '0');
    }
    void eachFilterChangeSendsTheSeverityThenTheModuleCommand() {
        // This local hides the member `control` for the rest of the function.
        QFETCH(QString, control);
        QFETCH(QString, modules);
        QFETCH(QString, severities);
        SimTarget target(*dir);
        std::string startModules = QString("01").repeated(25).left(49).toStdString();
        QVERIFY(ConnectDialog(target, {"", Flags(startModules, "10101010101"), false}));
        Click(control.toUtf8().constData());
        FilterFlags expected = Flags(modules.toStdString(), severities.toStdString());
        // Three commands from connecting plus two for the change. The comparison below starts at
        // index 3 and runs to the end, so a surplus command seen by then fails it.
        QVERIFY(WaitUntil([&] { return target.Commands().size() >= 5; }));
        std::vector<std::string> texts = target.CommandTexts();
        QCOMPARE(std::vector<std::string>(texts.begin() + 3, texts.end()),
                 FilterCommands(expected));
        QCOMPARE(ShownFlags(), expected);
        QCOMPARE(dialog->Settings().filterFlags, expected);
        // The target logs the filters it has read from the commands, so this checks that they were
        // understood and not just delivered.
        QVERIFY(WaitUntil([&] {
            return target.Logged("filters: severities " + severities.toStdString() + " modules " +
                                 modules.toStdString());
        }));
    }

    void okSendsTheFiltersAndCancelSendsNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("sends");
        QTest::newRow("OK") << "ok" << true;
        QTest::newRow("Cancel") << "cancel" << false;
    }
    void okSendsTheFiltersAndCancelSendsNothing() {
        QFETCH(QString, button);
        QFETCH(bool, sends);
        SimTarget target(*dir);
        QVERIFY(ConnectDialog(target));
        // Typed after connecting and not confirmed yet: OK takes the new name over, while Cancel
        // leaves the one used for the connection.
        Control<QLineEdit>("remoteName")->setText("elsewhere");
        Click(button.toUtf8().constData());
        QVERIFY(!dialog->isVisible());
        // OK's two commands may arrive apart; after Cancel, a command would arrive well within
        // the short wait.
        if (sends)
            WaitUntil([&] { return target.Commands().size() >= 5; });
        else
            WaitUntil([&] { return target.Commands().size() > 3; }, 300);
        QCOMPARE(target.Commands().size(), sends ? 5u : 3u);
        QCOMPARE(dialog->Settings().remoteName,
                 sends ? std::string("elsewhere") : target.RemoteName());
    }

    // A link the host opened greets the target with the saved filters; once the dialog is
    // open, a new connection is greeted once, with the filters the dialog shows.
    void aLinkTheHostOpenedGetsTheDialogsFiltersOnReconnecting() {
        SimTarget target(*dir);
        std::string modules(49, '1');
        // Modules and numbered severities are on and the extras off. That differs from what the
        // dialog sends later, so a greeting with the saved filters could be told from one with the
        // dialog's.
        QVERIFY(SaveZeltoSettings(kStore, {target.RemoteName(), modules + "11111110000", false}));
        QCOMPARE(control->Connect(0), S_OK);
        QCOMPARE(control->Open(""), S_OK);
        QVERIFY(WaitUntil([&] { return target.Commands().size() >= 3; }));
        OpenDialog(control->Settings());
        Click("clearAllSeverities");
        Click("connect");
        // The same button connects and disconnects, so the second click waits until the dialog has
        // seen the link go down.
        QTRY_COMPARE(Status(), QString("Disconnected!"));
        Click("connect");
        // Nine commands: three for the host's link, two for clearing the severities, the goodbye
        // at index 5, and three for the new link.
        QVERIFY(WaitUntil([&] { return target.Commands().size() >= 9; }));
        // Anything more would arrive well within this wait.
        WaitUntil([&] { return target.Commands().size() > 9; }, 300);
        std::vector<std::string> texts = target.CommandTexts();
        std::vector<std::string> expected = {"51", SeverityCommand(std::string(11, '0')),
                                             ModuleCommand(modules)};
        QCOMPARE(texts.size(), std::size_t(9));
        QCOMPARE(texts[5], std::string("50"));
        QCOMPARE(std::vector<std::string>(texts.begin() + 6, texts.end()), expected);
        QVERIFY(WaitUntil(
            [&] { return target.Logged("filters: severities 00000000000 modules " + modules); }));
    }

    void openingWhileConnectedShowsItAndSendsNothing() {
        // No version message: one arriving while the dialog is open would count as news of
        // the connection.
        SimTarget target(*dir, {"--protocol-version", "0"});
        // Calls the base class directly, so the socket is connected without LoggerControl's own
        // steps for opening a link, and the dialog finds a connection already there.
        QVERIFY(control->ThreadedSocket::Connect(target.Port(), "127.0.0.1"));
        QVERIFY(WaitUntil([&] { return target.Logged("client connected"); }));
        OpenDialog();
        QCOMPARE(Status(), QString("Connected!"));
        QCOMPARE(ConnectCaption(), QString("&Disconnect"));
        WaitUntil([&] { return !target.Commands().empty(); }, 300);
        QVERIFY(target.Commands().empty());
    }

    void aTargetClosingTheConnectionShowsOnTheDialog() {
        SimTarget target(*dir);
        QVERIFY(ConnectDialog(target));
        target.Stop();
        // The news arrives through the event loop, so the status is polled rather than read once.
        QTRY_COMPARE(Status(), QString("Disconnected!"));
        QCOMPARE(ConnectCaption(), QString("&Connect"));
        QVERIFY(!control->IsConnected());
    }

    void autoReconnectBoxSetsTheLink() {
        OpenDialog();
        // The click reaches the control at once, without OK and without a connection.
        Click("autoReconnect");
        QVERIFY(control->AutoReconnect());
        QVERIFY(dialog->Settings().autoReconnect);
        Click("autoReconnect");
        QVERIFY(!control->AutoReconnect());
    }

    // SetupDialog on a first start: the defaults, then a connection, a filter change and
    // Cancel. The filters already sent stay the object's and are saved; the link stays up.
    void setupDialogKeepsWhatTheDialogSentHoweverItCloses() {
        SimTarget target(*dir);
        QCOMPARE(control->Connect(0), S_OK);
        QCOMPARE(control->Settings().remoteName, std::string("127.0.0.1"));
        QCOMPARE(control->Settings().filterFlags,
                 Flags(std::string(49, '1'), std::string(11, '0')));
        QVERIFY(!control->Settings().autoReconnect);

        std::string remote = target.RemoteName();
        // Has to be set up before the blocking SetupDialog call below. The name is typed before
        // connecting, so it becomes part of the link that Cancel leaves standing.
        WhenSetupDialogOpens([&] {
            Control<QLineEdit>("remoteName")->setText(QString::fromStdString(remote));
            Click("connect");
            Click("flag0");
            SetProfileName("mine");
            Click("saveProfile");
            Click("cancel");
        });
        QCOMPARE(control->SetupDialog(), S_OK);
        FilterFlags expected = Flags("0" + std::string(48, '1'), std::string(11, '0'));
        QCOMPARE(control->Settings().filterFlags, expected);
        // Cancel does not bring the old name back here, because the connection was already made
        // with the new one.
        QCOMPARE(control->Settings().remoteName, remote);
        QVERIFY(control->IsConnected());
        QVERIFY(WaitUntil([&] { return target.Commands().size() >= 5; }));
        // Three commands from connecting and two from flag0. The module command is still last, so
        // saving the profile and cancelling added nothing after it.
        QCOMPARE(target.CommandTexts().back(), ModuleCommand(expected.substr(0, 49)));

        // A second control on the same store can know these values only if the first one saved
        // them.
        LoggerControl later(kStore);
        later.Connect(0);
        QCOMPARE(later.Settings().filterFlags, expected);
        QCOMPARE(later.Settings().remoteName, remote);
        // The profile file is named after the library holding the add-in, here this program.
        QString profiles = QString::fromStdString(dir->File("config/Talvix/")) +
                           QCoreApplication::applicationName().toLower() + ".ini";
        QVERIFY2(QFileInfo::exists(profiles), qPrintable(profiles));
    }

    void screenshot() {
        SimTarget target(*dir);
        // Sections without any keys are enough to fill the profile list. They are written first
        // because ConnectDialog opens the dialog.
        WriteProfiles("[Bring-up]\n[Quiet]\n[Roaming]\n");
        QVERIFY(ConnectDialog(
            target, {"", Flags(std::string(20, '1') + std::string(29, '0'), "00011110000"), true}));
        SetProfileName("Quiet");
        dialog->adjustSize();
        // TALVIX_SCREENSHOT_DIR names where the README's picture goes; otherwise the grab is
        // only checked.
        QString folder = qEnvironmentVariable("TALVIX_SCREENSHOT_DIR",
                                              QString::fromStdString(dir->Path().string()));
        // mkpath also succeeds when the folder already exists, as the default one does.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(dialog->grab().save(folder + "/zeltotrace-setup.png"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(CLoggerSetupDlgTest)
#include "CLoggerSetupDlgTest.moc"
