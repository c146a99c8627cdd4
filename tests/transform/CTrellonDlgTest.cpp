/*
 * Drives the real dialog through its controls, while a fake host takes the place of the file
 * choosers and message boxes. Qt Test calls init before each test, which makes a fresh host,
 * temporary folder, sample script and dialog, and cleanup afterwards. A test first queues the
 * paths the host is to answer with, then clicks, then checks the controls, the messages the host
 * recorded or the file that was saved. The form buttons are form0 to form3, where form0 is the
 * single array, form2 the Norvik script and form3 data only.
 */
#include "transform/CTrellonDlg.h"
#include "tests/common/DialogControls.h"
#include "tests/common/TempDir.h"
#include "tests/transform/BtsFixture.h"
#include "transform/TrellonDialogHost.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <queue>

namespace {

// Answers the file dialogs from queues and records what was asked.
class FakeHost : public TrellonDialogHost {
  public:
    QString ChooseScript(QWidget*, const QString&) override { return Next(scripts); }
    QString ChooseSaveFile(QWidget*, const QString& proposed, const QString& suffix,
                           const QString& filter) override {
        // The three proposal fields hold only the latest request, so a test that saves twice must
        // check them after each save.
        proposedPath = proposed;
        defaultSuffix = suffix;
        saveFilter = filter;
        return Next(saveFiles);
    }
    void ShowMessage(QWidget*, const QString& text, const QString& detail) override {
        // Text and detail are added together, so the same index in both lists belongs to one
        // message.
        messages << text;
        details << detail;
    }

    QStringList details;
    std::queue<QString> scripts;
    std::queue<QString> saveFiles;
    QString proposedPath;
    QString defaultSuffix;
    QString saveFilter;
    QStringList messages;

  private:
    // With no answer queued this returns a null string, the same as a user who cancels the
    // chooser. Answers are used once, in the order they were pushed.
    static QString Next(std::queue<QString>& answers) {
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop();
        return answer;
    }
};

} // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, so the helpers stay in the
// plain private section. The moc include at the end of the file is needed because a class with
// Q_OBJECT is defined in a source file.
class CTrellonDlgTest : public QObject {
    Q_OBJECT

  private:
    template <typename T> T* Control(const char* name) {
        return FindControl<T>(dialog.get(), name);
    }
    void Click(const char* name) { ClickControl(dialog.get(), name); }
    QString Preview() { return Control<QPlainTextEdit>("preview")->toPlainText(); }
    QString ScriptPath() { return Control<QLineEdit>("scriptPath")->text(); }
    // The answer must be in the queue before the click, because the dialog asks the host while it
    // handles the click.
    void ChooseInitScript() {
        host.scripts.push(QString::fromStdString(script));
        Click("browse");
    }

    // The dialog is constructed with this host, so the host is declared first and is destroyed
    // after the dialog.
    FakeHost host;
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<CTrellonDlg> dialog;
    std::string script;

  private slots:
    void init() {
        // A new host drops the answers and messages left by the previous test. By then cleanup has
        // destroyed the dialog that used it.
        host = FakeHost();
        dir = std::make_unique<TempDir>();
        script = dir->File("init.bts");
        InitScript().WriteTo(script);
        dialog = std::make_unique<CTrellonDlg>(host);
        dialog->show();
    }

    void cleanup() {
        // The dialog goes first, while the folder with its script still exists.
        dialog.reset();
        dir.reset();
    }

    void startsWithTheDefaults() {
        QCOMPARE(dialog->windowTitle(), QString("Trellon"));
        QVERIFY(Control<QRadioButton>("form0")->isChecked());
        QVERIFY(Control<QCheckBox>("packetsCount")->isChecked());
        QVERIFY(Control<QCheckBox>("remarks")->isChecked());
        QVERIFY(Control<QLineEdit>("scriptPath")->isReadOnly());
        // The read-only path field must be painted in the window's background colour instead of
        // the usual white of an editable field.
        QPalette scriptPathColours = Control<QLineEdit>("scriptPath")->palette();
        QCOMPARE(scriptPathColours.color(QPalette::Base),
                 scriptPathColours.color(QPalette::Window));
        QVERIFY(Control<QPlainTextEdit>("preview")->isReadOnly());
        QCOMPARE(Control<QPlainTextEdit>("preview")->font().pixelSize(), 12);
        QVERIFY(Control<QPlainTextEdit>("preview")->tabStopDistance() > 0);
        QCOMPARE(Preview(), QString());
    }

    void choosingAScriptShowsItsTransform() {
        ChooseInitScript();
        QCOMPARE(ScriptPath(), QString::fromStdString(script));
        // The text edit hands back its lines with \n, so preview checks use \n even where the
        // saved file has \r\n.
        QVERIFY(Preview().startsWith("#define PACKETS_COUNT\t2\n\n// Reset\n"));
        QVERIFY(host.messages.isEmpty());
    }

    // The script named on the command line, as a file manager gives it (or a relative path).
    void openingAScriptShowsItsTransformOrSaysWhyNot() {
        // The working folder belongs to the whole process. It is put back before the comparisons,
        // since a failing QCOMPARE leaves the function at once and later tests would then run from
        // the temporary folder.
        QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(dir->Path().string())));
        dialog->OpenScript("init.bts");
        QVERIFY(QDir::setCurrent(before));
        // The relative name must have become the full path.
        QCOMPARE(ScriptPath(), QString::fromStdString(script));
        QVERIFY(Preview().startsWith("#define PACKETS_COUNT\t2\n\n// Reset\n"));
        QVERIFY(host.messages.isEmpty());

        // The second script fails to open, so the path shown must still be that of the first.
        dialog->OpenScript(QString::fromStdString(dir->File("missing.bts")));
        QCOMPARE(host.messages, QStringList{"Transform Failed"});
        QVERIFY(host.details.first().contains("missing.bts"));
        QCOMPARE(ScriptPath(), QString::fromStdString(script));
    }

    void aBadScriptSaysTransformFailedAndKeepsTheControls() {
        ChooseInitScript();
        QString before = Preview();
        // Four bytes fail on the length, so the detail speaks of the header size and not of the
        // wrong first letters.
        WriteWholeFile(dir->File("bad.bts"), "XXXX");
        host.scripts.push(QString::fromStdString(dir->File("bad.bts")));
        Click("browse");
        QCOMPARE(host.messages, QStringList{"Transform Failed"});
        QCOMPARE(host.details,
                 QStringList{QString::fromStdString(dir->File("bad.bts") +
                                                    ": shorter than a script's 32-byte header")});
        QCOMPARE(ScriptPath(), QString::fromStdString(script));
        QCOMPARE(Preview(), before);
    }

    void cancellingTheOpenDialogChangesNothing() {
        // Nothing was queued, so the host answers as if the user had cancelled.
        Click("browse");
        QCOMPARE(ScriptPath(), QString());
        QVERIFY(host.messages.isEmpty());
    }

    void optionsBeforeAnyScriptChangeOnlyTheCheckBoxes() {
        // Data only disables both boxes even while there is no script. There is nothing to convert
        // yet, so no message may appear either.
        Click("form3");
        QVERIFY(!Control<QCheckBox>("packetsCount")->isEnabled());
        QVERIFY(!Control<QCheckBox>("remarks")->isEnabled());
        QCOMPARE(Preview(), QString());
        QVERIFY(host.messages.isEmpty());
    }

    void dataOnlyClearsTheOptionsAndTheyStayCleared() {
        ChooseInitScript();
        Click("form3");
        QVERIFY(!Control<QCheckBox>("packetsCount")->isChecked());
        QVERIFY(!Control<QCheckBox>("remarks")->isChecked());
        QCOMPARE(Preview(), QString("0x01, 0x00, 0x03, 0x0c, 0x00, 0x01, 0x00, 0x01, 0x10, 0x00"));
        // Going back enables the boxes but does not check them, so the text starts directly with
        // the first array. Checking the remarks then puts the remark in front, still without the
        // count.
        Click("form0");
        QVERIFY(Control<QCheckBox>("packetsCount")->isEnabled());
        QVERIFY(Control<QCheckBox>("remarks")->isEnabled());
        QVERIFY(!Control<QCheckBox>("packetsCount")->isChecked());
        QVERIFY(Preview().startsWith("unsigned char g_abPacket01[]"));
        Click("remarks");
        QVERIFY(Preview().startsWith("// Reset\n"));
    }

    // The boxes stay cleared after "Data only", but the dialog says which choices it undid
    // until they are checked again.
    void dataOnlySaysWhichCheckedOptionsItCleared() {
        ChooseInitScript();
        auto* note = Control<QLabel>("optionsNote");
        QVERIFY(note->isHidden());
        Click("form3");
        Click("form0");
        QVERIFY(!Control<QCheckBox>("packetsCount")->isChecked());
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(), QString("\"Data only\" cleared: Insert #define PACKETS_COUNT, "
                                       "Insert Remarks (if exists)"));
        // Checking a box again takes its name off the note, and the note disappears with the last
        // name.
        Click("packetsCount");
        QCOMPARE(note->text(), QString("\"Data only\" cleared: Insert Remarks (if exists)"));
        Click("remarks");
        QVERIFY(note->isHidden());

        // This click unchecks the remarks by hand. Data only then finds just the packet count
        // checked, so the note must name that one alone.
        Click("remarks");
        Click("form3");
        Click("form1");
        QCOMPARE(note->text(), QString("\"Data only\" cleared: Insert #define PACKETS_COUNT"));
    }

    void norvikDisablesButKeepsPacketsCount() {
        ChooseInitScript();
        Click("form2");
        QVERIFY(!Control<QCheckBox>("packetsCount")->isEnabled());
        // Unlike data only, this form leaves the box checked while it is disabled, and the count
        // still stays out of the text.
        QVERIFY(Control<QCheckBox>("packetsCount")->isChecked());
        QVERIFY(Control<QCheckBox>("remarks")->isEnabled());
        QVERIFY(Preview().startsWith("procedure init;\nbegin\n"));
        QVERIFY(!Preview().contains("PACKETS_COUNT"));
    }

    void saveAsProposesTheStemAndWritesTheLineEndsOfTheForm() {
        ChooseInitScript();
        QString target = QString::fromStdString(dir->File("out.c"));
        host.saveFiles.push(target);
        Click("saveAs");
        // The proposed name is the script's name with its extension replaced by that of the form,
        // so init.bts becomes init.c here and init.script below.
        QCOMPARE(QFileInfo(host.proposedPath).fileName(), QString("init.c"));
        QCOMPARE(host.defaultSuffix, QString("c"));
        QVERIFY(host.saveFilter.startsWith("C Files (*.c)"));
        std::string c = ReadWholeFile(target.toStdString());
        QVERIFY(c.find("#define PACKETS_COUNT\t2\r\n\r\n// Reset\r\n") == 0);

        Click("form2");
        QString scriptTarget = QString::fromStdString(dir->File("out.script"));
        host.saveFiles.push(scriptTarget);
        Click("saveAs");
        QCOMPARE(QFileInfo(host.proposedPath).fileName(), QString("init.script"));
        QCOMPARE(host.defaultSuffix, QString("script"));
        QVERIFY(host.saveFilter.startsWith("script Files (*.script)"));
        std::string norvik = ReadWholeFile(scriptTarget.toStdString());
        // The Norvik form is saved with bare line feeds, while the C forms keep \r\n.
        QVERIFY(norvik.find('\r') == std::string::npos);
        QVERIFY(norvik.find("procedure init;\nbegin\n") == 0);
        QVERIFY(host.messages.isEmpty());
    }

    void saveAsRereadsTheScriptAndLeavesThePreview() {
        ChooseInitScript();
        QString before = Preview();
        // The script changes on disk after the preview was made. The saved file must hold the new
        // packet, although the preview still shows the old text.
        BtsFixture changed;
        changed.Packet({0x01, 0xaa, 0xbb});
        changed.WriteTo(script);
        QString target = QString::fromStdString(dir->File("out.c"));
        host.saveFiles.push(target);
        Click("saveAs");
        QCOMPARE(Preview(), before);
        QVERIFY(ReadWholeFile(target.toStdString()).find("{0x01,0xaa,0xbb}") != std::string::npos);
    }

    void saveAsFailuresAreReported() {
        // No script has been chosen yet, so the transform is what fails.
        Click("saveAs");
        QCOMPARE(host.messages, QStringList{"Transform Failed"});
        ChooseInitScript();
        host.saveFiles.push(QString::fromStdString(dir->File("no/such/folder/out.c")));
        Click("saveAs");
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(host.messages, (QStringList{"Transform Failed", "Failed writing file"}));
        QCOMPARE(host.details.back(),
                 QString::fromStdString("cannot write " + dir->File("no/such/folder/out.c") +
                                        ": No such file or directory"));
    }

    void clearForgetsScriptAndPreviewButKeepsOptions() {
        ChooseInitScript();
        Click("form1");
        Click("clear");
        QCOMPARE(ScriptPath(), QString());
        QCOMPARE(Preview(), QString());
        QVERIFY(Control<QRadioButton>("form1")->isChecked());
        // Choosing another form would normally refresh the preview; with the script forgotten it
        // must stay empty.
        Click("form0");
        QCOMPARE(Preview(), QString());
    }

    void aboutIsInTheContextMenu() {
        QStringList texts;
        // The actions are read from the dialog itself, so the menu need not be opened. The & marks
        // the shortcut letter and is part of the text.
        for (QAction* action : dialog->actions())
            texts << action->text();
        QVERIFY(texts.contains("&About Trellon..."));
    }

    void closeEndsTheDialog() {
        Click("close");
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    // The shipped sample script, as the README shows it: copied into a samples folder, so
    // that the picture shows a path like a user's rather than the source tree's.
    void screenshot() {
        // This folder has its own prefix because its path shows in the picture. It is removed when
        // the test returns, after the grab.
        TempDir samples("samples-");
        QString script = QString::fromStdString(samples.File("init.bts"));
        // QFile::copy does not overwrite an existing file; the folder is new, so the name is free.
        QVERIFY(QFile::copy(TRELLON_SAMPLES "/init.bts", script));
        host.scripts.push(script);
        Click("browse");
        QVERIFY(Preview().contains("g_abPacket"));
        // TALVIX_SCREENSHOT_DIR names where the README's picture goes; otherwise the grab
        // is only checked.
        QString folder = qEnvironmentVariable("TALVIX_SCREENSHOT_DIR",
                                              QString::fromStdString(dir->Path().string()));
        // The folder from the environment may not exist yet, and saving the picture would not
        // create it.
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(dialog->grab().save(folder + "/trellon.png"));
    }
};

QTEST_MAIN(CTrellonDlgTest)
#include "CTrellonDlgTest.moc"
