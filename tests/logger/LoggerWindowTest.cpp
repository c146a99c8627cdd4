// zelto-logger's table model and window (offscreen), the window against the simulated target.
#include "logger/LoggerWindow.h"
#include "logger/AddInRegistry.h"
#include "logger/HighlightDialog.h"
#include "logger/LogTableModel.h"
#include "logger/ViewerSettings.h"
#include "tests/common/TempDir.h"
#include "tests/sim/TraceTargetProcess.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

class LoggerWindowTest : public QObject {
    Q_OBJECT

  private:
    // Each test's own store, with the add-in registered and every severity let through (or
    // the severities given).
    void PrepareStore(const TempDir& dir, const std::string& severities = "11111111111") {
        QString folder = QString::fromStdString(dir.Path().string());
        // The path is set for the whole process and holds only for QSettings objects made
        // afterwards, so this has to come before a window is built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        std::filesystem::create_directories(dir.Path() / "Talvix");
        // QSettings writes a space in a group or key as %20, so this is the key "Severity Table"
        // in the group "Zelto IP". The table has eleven digits, where 1 lets a severity through
        // and 0 holds it back.
        WriteWholeFile(dir.File("Talvix/libzeltotrace.conf"),
                       "[Zelto%20IP]\nSeverity%20Table=" + severities + "\n");
        std::string error;
        QVERIFY2(RegisterAddInLibrary(ZELTOTRACE_LIBRARY, false, error), error.c_str());
    }

    // Many tests count on these rows: "rx" is in the module of row 1 and in the text of row 2,
    // "data" in the modules of rows 1 and 3. The times, in milliseconds, appear again in the text
    // expected from the clipboard.
    static std::vector<LogTableModel::PendingLine> Lines() {
        return {{0, 10, "", "Hello"},
                {1000, 2, "RX Data", "frame received"},
                {2000, 4, "Scan Manager", "scan failed: rx timeout"},
                {3000, 3, "TX Data", "queue full"}};
    }

    static LineFilter Including(const std::string& text) {
        std::string error;
        LineFilter filter;
        filter.Include(*TextTerm::Make(text, TextTerm::Kind::Substring, false, error));
        return filter;
    }

    // The window with Lines() only, not the add-in's greeting.
    static void ShowOnlyLines(LoggerWindow& window) {
        // Taking the pending lines comes first: a greeting still waiting would otherwise arrive
        // after Clear and stand among the test's lines.
        window.TakePendingLines();
        window.Model().Clear();
        window.Model().Append(Lines());
    }

    // A field of /proc/self/status in KiB.
    static long MemoryKiB(const std::string& field) {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                return std::stol(line.substr(field.size()));
        return -1;
    }

    // Joins the labels' texts, so a test can look for a phrase without knowing which label holds
    // it. Temporary messages are read with currentMessage instead.
    static QString StatusText(LoggerWindow& window) {
        QStringList texts;
        for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(' ');
    }

    // Reads through the model's rows and not its store, so the result shows the effect of filter,
    // pause and limit.
    static QStringList Texts(const LogTableModel& model) {
        QStringList texts;
        for (int row = 0; row < model.rowCount(); ++row)
            texts << model.index(row, LogTableModel::TextColumn).data().toString();
        return texts;
    }

    // The texts of the host's own lines, taken in first.
    static QStringList HostLines(LoggerWindow& window) {
        window.TakePendingLines();
        QStringList lines;
        for (int row = 0; row < window.Model().rowCount(); ++row)
            if (window.Model().index(row, LogTableModel::LevelColumn).data() == "Host")
                lines << window.Model().index(row, LogTableModel::TextColumn).data().toString();
        return lines;
    }

  private slots:
    // Past its deadline the model still stores a step of lines, and the next call goes on
    // from there: a flood's batch arrives in parts, none lost, none twice.
    void modelStoresABatchInPartsByDeadline() {
        LineBatch batch;
        for (int n = 0; n < 10000; ++n)
            batch.Add(n, 2, "RX Data", "line " + std::to_string(n));
        LogTableModel model;
        std::size_t next = 0;
        int parts = 0;
        while (next < batch.Size()) {
            // A deadline of 0 has passed before the call begins, the hardest case. Append returns
            // the index of the first line it has not stored, which is where the next call starts.
            std::size_t after = model.Append(batch, next, QDeadlineTimer(0));
            // A call that stored nothing would make this loop endless.
            QVERIFY(after > next);
            next = after;
            ++parts;
            QCOMPARE(model.rowCount(), int(next));
        }
        // A single part would mean that the deadline was ignored.
        QVERIFY(parts > 1);
        QCOMPARE(next, batch.Size());
        // Looks at both ends and at two neighbours around 4096; a line lost or doubled earlier
        // would shift the number in the text against its row.
        for (int row : {0, 4095, 4096, 9999})
            QCOMPARE(model.index(row, LogTableModel::TextColumn).data().toString(),
                     QString("line %1").arg(row));
    }

    void modelFiltersAndKeepsTheFilterAsLinesArrive() {
        LogTableModel model;
        model.Append(Lines());
        QCOMPARE(model.rowCount(), 4);
        // The term ignores case and looks at module and text, so it finds "RX Data" in one line
        // and "rx timeout" in another.
        model.SetFilter(Including("RX"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, LogTableModel::ModuleColumn).data().toString(), "RX Data");
        QCOMPARE(model.index(1, LogTableModel::TextColumn).data().toString(),
                 "scan failed: rx timeout");
        // Only "Rx again" passes, which makes three rows, while the total counts the hidden line
        // too: 4 + 2 = 6.
        model.Append({{4000, 2, "Report", "no match"}, {5000, 2, "Report", "Rx again"}});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.TotalLines(), std::uint64_t(6));
        model.SetFilter({});
        QCOMPARE(model.rowCount(), 6);
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void modelDropsTheOldestRowsBeyondTheLimitWithAndWithoutAFilter() {
        LogTableModel model;
        model.SetMaxLines(3);
        model.Append(Lines());
        QCOMPARE(Texts(model),
                 QStringList({"frame received", "scan failed: rx timeout", "queue full"}));
        // "scan failed" and "queue full" hold an "l"; "frame received" is stored but has no row.
        model.SetFilter(Including("l"));
        QCOMPARE(Texts(model), QStringList({"scan failed: rx timeout", "queue full"}));
        // Two lines come, so the two oldest go: "frame received", which was hidden, and "scan
        // failed", which loses its row. With "Hello" from the first batch, three are dropped.
        model.Append({{4000, 2, "Report", "late"}, {5000, 2, "Report", "later"}});
        QCOMPARE(Texts(model), QStringList({"queue full", "late", "later"}));
        QCOMPARE(model.Store().Dropped(), std::uint64_t(3));
        model.SetFilter({});
        QCOMPARE(Texts(model), QStringList({"queue full", "late", "later"}));
    }

    // At the limit without a filter the rows stay and show the lines one place on; none is
    // taken away, which would cost the view work for every row.
    void modelAtTheLimitKeepsItsRowsAndShowsTheNewestLines() {
        LogTableModel model;
        model.SetMaxLines(3);
        model.Append(Lines());
        // The spies start after the first batch, so the signals of filling the table do not count.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.Append({{4000, 2, "Report", "late"}, {5000, 2, "Report", "later"}});
        QCOMPARE(Texts(model), QStringList({"queue full", "late", "later"}));
        QCOMPARE(removed.count(), 0);
        // One signal has to cover the changed rows; one for each line would repeat the view's
        // work.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.Store().Dropped(), std::uint64_t(3));
        // Paused, the lines shown go as they are dropped.
        model.SetPaused(true);
        // The limit of 3 holds for shown and waiting lines together: two new ones push out "queue
        // full" and "late", and only "later" stays on show.
        model.Append({{6000, 2, "Report", "waiting"}, {7000, 2, "Report", "waiting too"}});
        QCOMPARE(Texts(model), QStringList({"later"}));
        model.SetPaused(false);
        QCOMPARE(Texts(model), QStringList({"later", "waiting", "waiting too"}));
    }

    // Paused, the rows stay while the lines are stored and counted; going on shows them.
    void modelPausedKeepsItsRowsAndCountsTheWaitingLines() {
        LogTableModel model;
        model.Append(Lines());
        model.SetPaused(true);
        model.Append({{4000, 2, "Report", "late"}, {5000, 2, "Report", "later"}});
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.WaitingLines(), std::uint64_t(2));
        // Both waiting lines match "late", yet no row appears: a new filter goes over the lines
        // let in before the pause only.
        model.SetFilter(Including("late"));
        QCOMPARE(model.rowCount(), 0);
        model.SetPaused(false);
        QCOMPARE(Texts(model), QStringList({"late", "later"}));
        QCOMPARE(model.WaitingLines(), std::uint64_t(0));
    }

    void modelFindsNextAndPreviousAndHighlightsTheMatch() {
        LogTableModel model;
        model.Append(Lines());
        std::string error;
        TextTerm data = *TextTerm::Make("data", TextTerm::Kind::Substring, false, error);
        // The search begins beside the given row, so -1 includes row 0 when going forward. Row 3
        // holds the last match, and from there the answer is -1, without wrapping round to the
        // top.
        QCOMPARE(model.FindRow(-1, false, data), 1);
        QCOMPARE(model.FindRow(1, false, data), 3);
        QCOMPARE(model.FindRow(3, false, data), -1);
        QCOMPARE(model.FindRow(3, true, data), 1);
        model.SetHighlight(data);
        // Only the cell holding the match is coloured: "data" is in row 1's module, not in its
        // text, and nowhere in row 2.
        QVERIFY(model.index(1, LogTableModel::ModuleColumn).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(1, LogTableModel::TextColumn).data(Qt::BackgroundRole).isValid());
        QVERIFY(!model.index(2, LogTableModel::ModuleColumn).data(Qt::BackgroundRole).isValid());
    }

    // A million lines: the filter takes the window for a slice at a time, never all at once.
    void modelFiltersAMillionLinesInSlices() {
        LogTableModel model;
        std::vector<LogTableModel::PendingLine> lines;
        for (int n = 0; n < 1'000'000; ++n)
            lines.push_back({n, 2, "RX Data", "rx frame " + std::to_string(n) + " rssi -49 dBm"});
        model.Append(lines);
        // SetFilter returns after a first slice; the rest follows from the event loop.
        model.SetFilter(Including("frame 99"));
        // Were the whole store filtered inside SetFilter, this would already be false.
        QVERIFY(model.Filtering());
        int early = model.rowCount();
        // Lines arriving meanwhile are filtered as well.
        model.Append({{0, 2, "RX Data", "late frame 99"}, {0, 2, "RX Data", "late frame 98"}});
        // The wait runs the event loop, without which the remaining slices would not be worked
        // off.
        QTRY_VERIFY_WITH_TIMEOUT(!model.Filtering(), 10000);
        // 99, 990 to 999, 9900 to 9999, 99000 to 99999, 990000 to 999999, and the late one.
        QCOMPARE(model.rowCount(), 1 + 10 + 100 + 1000 + 10000 + 1);
        // The late line passed the filter while older ones were still being looked at, but must
        // come after them, in the order of arrival.
        QCOMPARE(model.index(model.rowCount() - 1, LogTableModel::TextColumn).data().toString(),
                 "late frame 99");
        // The first slice must not have found everything already.
        QVERIFY(early < model.rowCount());
    }

    void modelShowsLevelNamesWithTheNumberInATooltip() {
        LogTableModel model;
        model.Append(Lines());
        QCOMPARE(model.index(0, LogTableModel::LevelColumn).data().toString(), "Add-in");
        QCOMPARE(model.index(2, LogTableModel::LevelColumn).data().toString(), "Error");
        QCOMPARE(model.index(2, LogTableModel::LevelColumn).data(Qt::ToolTipRole).toString(),
                 "Level 4");
    }

    void windowShowsTheTargetsLinesAndFollowsTheNewestUntilScrolledUp() {
        TempDir dir;
        PrepareStore(dir);
        TraceTargetProcess target(dir.Path().string(), {"--rate", "400"});
        QVERIFY(target.Port() != 0);
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        QVERIFY(window.StartLogFile(QString::fromStdString(dir.File("continuous.log"))));
        window.resize(600, 300);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > 100, 10000);
        // The log file holds every line taken so far, each as it was taken.
        window.TakePendingLines();
        std::string logged = ReadWholeFile(dir.File("continuous.log"));
        QCOMPARE(std::size_t(std::count(logged.begin(), logged.end(), '\n')),
                 std::size_t(window.Model().TotalLines()));
        QCOMPARE(logged.substr(logged.find('\t'), 11), std::string("\t10\t\tHello\n"));
        QCOMPARE(window.Model().index(0, LogTableModel::TextColumn).data().toString(), "Hello");
        // The host's line of the link opened at start comes among the first trace lines.
        int firstTrace = 1;
        while (window.Model().index(firstTrace, LogTableModel::LevelColumn).data() == "Host")
            ++firstTrace;
        QCOMPARE(window.Model().index(firstTrace, LogTableModel::LevelColumn).data().toString(),
                 "Init");
        QScrollBar* scroll = window.Table().verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0 && scroll->value() == scroll->maximum());

        scroll->setValue(0);
        std::size_t seen = window.Model().TotalLines();
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > seen + 50, 10000);
        QCOMPARE(scroll->value(), 0);
        bool counted = false;
        for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
            counted = counted || label->text().contains(
                                     QRegularExpression("^[0-9,.]+ lines, [0-9,.]+ lines/s$"));
        QVERIFY(counted);

        window.Filters().ShowBox().setText("beacon");
        QTRY_VERIFY(window.Model().Filter().Active() && !window.Model().Filtering());
        int shown = window.Model().rowCount();
        QVERIFY(shown > 0 && static_cast<std::size_t>(shown) < window.Model().TotalLines());
        QVERIFY(window.SaveLines(QString::fromStdString(dir.File("saved.txt"))));
        std::string saved = ReadWholeFile(dir.File("saved.txt"));
        QVERIFY(std::count(saved.begin(), saved.end(), '\n') >= shown);
        QVERIFY(saved.find("beacon") != std::string::npos);
        window.close();
    }

    void windowFiltersByTermsLevelsAndModulesAsTheUserSetsThem() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        ShowOnlyLines(window);
        FilterBar& bar = window.Filters();
        struct Step {
            std::function<void()> change;
            QStringList texts;
        };
        // The steps build on each other, as the bar keeps its state: the hidden "timeout" stays in
        // force until the boxes are changed for the regular expression. A step moved or removed
        // changes what the later ones should show.
        const std::vector<Step> steps = {
            {[&] { bar.ShowBox().setText("rx \"queue full\""); },
             {"frame received", "scan failed: rx timeout", "queue full"}},
            {[&] { bar.HideBox().setText("timeout"); }, {"frame received", "queue full"}},
            // An empty quoted term is no term: it neither shows nor hides every line.
            {[&] { bar.ShowBox().setText("rx \"queue full\" \"\""); },
             {"frame received", "queue full"}},
            {[&] { bar.HideBox().setText("timeout \"\""); }, {"frame received", "queue full"}},
            {[&] { bar.SetModuleShown("TX Data", false); }, {"frame received"}},
            {[&] { bar.SetModuleShown("TX Data", true); }, {"frame received", "queue full"}},
            {[&] {
                 // With the hide box emptied, "scan failed" can return; the expression then picks
                 // the texts that begin with s or q.
                 bar.HideBox().clear();
                 bar.ShowBox().setText("^(s|q)");
                 bar.RegexBox().setChecked(true);
             },
             {"scan failed: rx timeout", "queue full"}},
            {[&] {
                 // Unticks Error alone, by its menu text with the number in brackets, so the level
                 // 4 line goes and "queue full", level 3, stays.
                 for (QAction* level : bar.LevelMenu().actions())
                     level->setChecked(level->text() != "Error (4)");
             },
             {"queue full"}},
        };
        for (const Step& step : steps) {
            step.change();
            // The bar's changes take effect after a delay, so the rows are compared again and
            // again until they agree or time runs out.
            QTRY_COMPARE(Texts(window.Model()), step.texts);
        }
        // An invalid expression leaves the last filter in force and says why.
        bar.ShowBox().setText("scan (");
        // The regular expression box is still ticked from the steps; as a plain substring "scan ("
        // would be accepted.
        QTRY_VERIFY(window.statusBar()->currentMessage().contains("regular expression"));
        QCOMPARE(Texts(window.Model()), QStringList({"queue full"}));
        window.close();
    }

    void windowCopiesFindsAndPauses() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        window.show();
        ShowOnlyLines(window);
        window.Table().selectRow(1);
        window.Table().selectionModel()->select(
            window.Model().index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window.Table().setFocus();
        QTest::keySequence(&window.Table(), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(),
                 "1970-01-01T00:00:01.000Z\t2\tRX Data\tframe received\n"
                 "1970-01-01T00:00:03.000Z\t3\tTX Data\tqueue full\n");

        window.Table().clearSelection();
        window.Table().setCurrentIndex({});
        window.Find().Box().setText("data");
        window.FindNext(false);
        QCOMPARE(window.Table().currentIndex().row(), 1);
        window.FindNext(false);
        QCOMPARE(window.Table().currentIndex().row(), 3);
        window.FindNext(true);
        QCOMPARE(window.Table().currentIndex().row(), 1);
        QVERIFY(window.Model()
                    .index(1, LogTableModel::ModuleColumn)
                    .data(Qt::BackgroundRole)
                    .isValid());

        window.PauseAction().trigger();
        window.Model().Append({{4000, 2, "Report", "late"}});
        window.TakePendingLines();
        QCOMPARE(window.Model().rowCount(), 4);
        QVERIFY(StatusText(window).contains("paused, 1 line waiting"));
        window.PauseAction().trigger();
        QCOMPARE(window.Model().rowCount(), 5);
        window.close();
    }

    // Saved in either form and opened again, the shown lines come back as they were; lnav reads
    // the text form's time, level and module with the format shipped for it.
    void windowSavesAndOpensLogsInBothFormsAndLnavReadsThem() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        ShowOnlyLines(window);
        // A tab, a backslash and an escape character would break a line or be misread if saving
        // and opening did not treat them as exact opposites.
        window.Model().Append({{1'772'357'400'125, 5, "HAL TX", "ring\tstall \\ \x1b[0m"}});
        QStringList shown;
        for (int row = 0; row < window.Model().rowCount(); ++row)
            shown << window.Model().RowText(row);
        // Both rounds use the same path under the same name, so opening has to tell the forms
        // apart by the content.
        for (LineForm form : {LineForm::Text, LineForm::Json}) {
            QString path = QString::fromStdString(dir.File("saved.log"));
            QVERIFY(window.SaveLines(path, form));
            LoggerWindow opened("");
            // Lines already waiting in the new window are taken in before the log is opened, so
            // they cannot slip in among its rows afterwards.
            opened.TakePendingLines();
            QVERIFY(opened.OpenSavedLog(path));
            QStringList again;
            for (int row = 0; row < opened.Model().rowCount(); ++row)
                again << opened.Model().RowText(row);
            QCOMPARE(again, shown);
            opened.close();
        }

        // The loop left the JSON form in this file; it is written again as text for lnav.
        QVERIFY(window.SaveLines(QString::fromStdString(dir.File("saved.log"))));
        std::filesystem::create_directories(dir.Path() / "lnav/formats/zelto-logger");
        std::filesystem::copy_file(ZELTO_LNAV_FORMAT,
                                   dir.Path() / "lnav/formats/zelto-logger/zelto_log.json");
        QProcess lnav;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A home folder of its own keeps the user's lnav settings and formats out of the result.
        environment.insert("HOME", QString::fromStdString(dir.Path().string()));
        lnav.setProcessEnvironment(environment);
        // -n runs lnav without its screen, -I adds the folder with the format, and the semicolon
        // marks the command as an SQL query.
        lnav.start("lnav", {"-n", "-I", QString::fromStdString(dir.File("lnav")), "-c",
                            ";SELECT log_time, log_level, module, log_body FROM zelto_log",
                            QString::fromStdString(dir.File("saved.log"))});
        // Also fails when lnav could not be started at all.
        QVERIFY2(lnav.waitForFinished(30000), "lnav did not end");
        // The rows expected below show how the format maps levels: 2 is info, 3 warning, 4 error
        // and 5 fatal.
        QString table = QString::fromUtf8(lnav.readAllStandardOutput());
        // lnav shows UTC times without the zone; a failed query still ends with status 0.
        for (const char* row : {"1970-01-01 00:00:01.000 info      RX Data",
                                "1970-01-01 00:00:02.000 error     Scan Manager",
                                "1970-01-01 00:00:03.000 warning   TX Data",
                                "2026-03-01 09:30:00.125 fatal     HAL TX"})
            QVERIFY2(table.contains(row), qPrintable(table + lnav.readAllStandardError()));
        window.close();
    }

    static QAction* MenuAction(LoggerWindow& window, const QString& text) {
        for (QAction* action : window.findChildren<QAction*>())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // What a new user met: a find box emptied that left its highlight, a cut level name, a
    // file view holding the add-in's greeting, and a Connect that said nothing.
    void windowMendsWhatANewUserMet() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        ShowOnlyLines(window);
        auto highlighted = [&window] {
            int rows = 0;
            for (int row = 0; row < window.Model().rowCount(); ++row)
                rows += window.Model()
                            .index(row, LogTableModel::TextColumn)
                            .data(Qt::BackgroundRole)
                            .isValid();
            return rows;
        };
        window.Find().Box().setText("scan");
        window.FindNext(false);
        QCOMPARE(highlighted(), 1);
        window.Find().Box().clear();
        window.Model().Append({{4000, 5, "Scan Manager", "scan aborted"}});
        QCOMPARE(highlighted(), 0);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStyleOptionViewItem option;
        option.initFrom(&window.Table());
        option.font = window.Table().font();
        QModelIndex fatal =
            window.Model().index(window.Model().rowCount() - 1, LogTableModel::LevelColumn);
        QCOMPARE(fatal.data().toString(), QString("Fatal Error"));
        QVERIFY(window.Table().itemDelegate()->sizeHint(option, fatal).width() <=
                window.Table().columnWidth(LogTableModel::LevelColumn));

        QAction* connect = MenuAction(window, "&Connect");
        QVERIFY(connect);
        connect->trigger();
        QVERIFY2(window.statusBar()->currentMessage().contains("no trace link is open"),
                 qPrintable(window.statusBar()->currentMessage()));
        window.close();

        WriteWholeFile(dir.File("notes.txt"), "not a log line\n");
        LoggerWindow viewer("");
        // As zelto-logger FILE does it: opened before the window is shown.
        QVERIFY(viewer.OpenSavedLog(QString::fromStdString(dir.File("notes.txt"))));
        viewer.TakePendingLines();
        QCOMPARE(viewer.Model().rowCount(), 0);
        QVERIFY2(StatusText(viewer).startsWith("0 lines,"), qPrintable(StatusText(viewer)));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(viewer.statusBar()->currentMessage().contains("not a log line"));
        // The message covers the counts, not drawn over them.
        for (QLabel* label : viewer.statusBar()->findChildren<QLabel*>())
            QVERIFY2(!label->isVisible() || !label->text().startsWith("0 lines"),
                     qPrintable(label->text()));
        viewer.close();
    }

    // The time column: since the line shown before (after the filter), since the first line,
    // since a reference line; the choice is kept in the settings.
    void windowShowsTimesSinceTheFirstTheReferenceAndThePreviousLineShown() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        ShowOnlyLines(window);
        window.Model().SetFilter(Including("o")); // "Hello" at 0 s, the scan failure at 2 s
        auto times = [&window] {
            QStringList texts;
            for (int row = 0; row < window.Model().rowCount(); ++row)
                texts << window.Model().index(row, LogTableModel::TimeColumn).data().toString();
            return texts;
        };
        window.ShowTimeAs(TimeShown::SincePrevious);
        QCOMPARE(times(), QStringList({"+0.000", "+2.000"}));
        window.ShowTimeAs(TimeShown::SinceFirst);
        QCOMPARE(times(), QStringList({"+0.000", "+2.000"}));
        window.Model().SetFilter({});
        window.ShowTimeAs(TimeShown::SincePrevious);
        QCOMPARE(times(), QStringList({"+0.000", "+1.000", "+1.000", "+1.000"}));
        window.Table().setCurrentIndex(window.Model().index(2, 0));
        window.SetTimeReference();
        QCOMPARE(times(), QStringList({"-2.000", "-1.000", "+0.000", "+1.000"}));
        QCOMPARE(LoadViewerSettings().timeShown, TimeShown::SinceReference);
        window.ShowTimeAs(TimeShown::Received);
        QVERIFY(!times().first().startsWith('+'));
        window.close();

        const std::pair<std::int64_t, QString> deltas[] = {
            {59'999, "+59.999"}, {60'000, "+1:00.000"}, {-3'723'250, "-1:02:03.250"}};
        for (const auto& [ms, text] : deltas)
            QCOMPARE(DeltaText(ms), text);
    }

    // Marks belong to lines: a click beside the time or M marks, ] and [ go from mark to
    // mark among the lines shown, the filters leave them, and the marked lines alone can be
    // shown and saved.
    void windowMarksLinesThatStayWhateverTheFilters() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        ShowOnlyLines(window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QRect cell = window.Table().visualRect(window.Model().index(1, LogTableModel::MarkColumn));
        QTest::mouseClick(window.Table().viewport(), Qt::LeftButton, {}, cell.center());
        window.Table().setCurrentIndex(window.Model().index(3, LogTableModel::TextColumn));
        QTest::keyClick(&window.Table(), Qt::Key_M);
        QCOMPARE(window.Model().Marks(), (std::set<LogTableModel::Seq>{window.Model().RowSeq(1),
                                                                       window.Model().RowSeq(3)}));
        QCOMPARE(window.Model().index(1, LogTableModel::MarkColumn).data().toString(),
                 QString(QChar(0x25CF)));

        window.Model().SetFilter(Including("r")); // the frame and the scan failure
        QCOMPARE(window.Model().index(0, LogTableModel::MarkColumn).data().toString(),
                 QString(QChar(0x25CF)));
        window.Table().clearSelection();
        window.Table().setCurrentIndex({});
        window.GoToMark(false);
        QCOMPARE(window.Table().currentIndex().row(), 0);
        window.GoToMark(false); // the other mark is filtered out
        QCOMPARE(window.Table().currentIndex().row(), 0);
        QCOMPARE(window.statusBar()->currentMessage(), QString("No mark below"));

        window.Model().SetFilter({}); // no line is current after it
        QTest::keyClick(&window.Table(), Qt::Key_BracketRight);
        QCOMPARE(window.Table().currentIndex().row(), 1);
        QTest::keyClick(&window.Table(), Qt::Key_BracketRight);
        QCOMPARE(window.Table().currentIndex().row(), 3);
        QTest::keyClick(&window.Table(), Qt::Key_BracketLeft);
        QCOMPARE(window.Table().currentIndex().row(), 1);

        window.Model().SetMarkedOnly(true);
        QCOMPARE(Texts(window.Model()), QStringList({"frame received", "queue full"}));
        QString path = QString::fromStdString(dir.File("marked.log"));
        QVERIFY(window.SaveLines(path));
        std::string saved = ReadWholeFile(dir.File("marked.log"));
        QVERIFY2(saved.find("frame received\n") != std::string::npos &&
                     saved.find("queue full\n") != std::string::npos &&
                     saved.find("scan failed") == std::string::npos,
                 saved.c_str());
        window.close();
    }

    // A rule made in the dialog colours the rows it matches as they are painted, the find's
    // highlight going first, and is kept in the settings for the next window.
    void windowColoursRowsByTheHighlightRulesOfItsDialog() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        ShowOnlyLines(window);
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            auto* dialog = qobject_cast<HighlightDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChildren<QPushButton*>().first()->click(); // Add
            QTableWidget& table = dialog->Table();
            table.item(0, 0)->setText("timeout");
            table.item(0, 3)->setText("#c00000");
            table.item(0, 4)->setText("#fff0f0");
            dialog->accept();
        });
        window.EditHighlightRules();
        auto colour = [&window](int row, int role) {
            return window.Model()
                .index(row, LogTableModel::TextColumn)
                .data(role)
                .value<QBrush>()
                .color()
                .name();
        };
        QCOMPARE(colour(2, Qt::ForegroundRole), QString("#c00000")); // "scan failed: rx timeout"
        QCOMPARE(colour(2, Qt::BackgroundRole), QString("#fff0f0"));
        QVERIFY(
            !window.Model().index(1, LogTableModel::TextColumn).data(Qt::BackgroundRole).isValid());
        window.Find().Box().setText("rx");
        window.FindNext(false);
        QCOMPARE(colour(2, Qt::BackgroundRole), QColor(0xFF, 0xE0, 0x60).name());
        window.close();

        LoggerWindow next("");
        QCOMPARE(next.Model().Rules().Rules().size(), std::size_t(1));
        QCOMPARE(next.Model().Rules().Rules().front().pattern, std::string("timeout"));
        next.close();
    }

    // A saved log far larger than the line limit: its lines are stored as they are read, so
    // that the memory follows the limit, not the file.
    void windowOpensALargeLogInTheMemoryOfItsLineLimit() {
#ifdef __SANITIZE_ADDRESS__
        // The sanitizer keeps freed memory aside for a while, so the peak says nothing there.
        QSKIP("memory is measured without the sanitizer");
#endif
        TempDir dir;
        PrepareStore(dir);
        constexpr int Lines = 1'000'000; // about 45 MB
        {
            std::ofstream file(dir.File("large.log"));
            std::string chunk;
            for (int n = 0; n < Lines; ++n) {
                chunk += "2026-03-01T09:30:00.125Z\t2\tRX Data\tframe " + std::to_string(n) + "\n";
                if (chunk.size() > (1 << 20) || n + 1 == Lines) {
                    file << chunk;
                    chunk.clear();
                }
            }
        }
        LoggerWindow window("");
        window.TakePendingLines();
        window.Model().SetMaxLines(1000);
        long before = MemoryKiB("VmRSS:");
        // The peak is counted from here on.
        QVERIFY(std::ofstream("/proc/self/clear_refs") << "5");
        QVERIFY(window.OpenSavedLog(QString::fromStdString(dir.File("large.log"))));
        long grown = MemoryKiB("VmHWM:") - before;
        QVERIFY2(grown < 64 * 1024, qPrintable(QString("grew by %1 KiB").arg(grown)));
        QCOMPARE(window.Model().rowCount(), 1000);
        QCOMPARE(window.Model().index(999, LogTableModel::TextColumn).data().toString(),
                 QString("frame %1").arg(Lines - 1));
        window.close();
    }

    // Every severity off in the saved filters: the bar says so, its button opens the setup
    // dialog, and once severities are on there the bar goes.
    void firstUseBarLeadsToTheSetupDialog() {
        TempDir dir;
        PrepareStore(dir, "00000000000");
        LoggerWindow window("");
        window.show();
        QVERIFY(window.FirstUseBar().isVisible());
        // Queued before the click because the click returns only when the modal dialog is closed.
        // The dialog's own event loop then runs this function, which works the dialog and closes
        // it.
        QTimer::singleShot(0, this, [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget* dialog = QApplication::activeModalWidget();
            dialog->findChild<QPushButton*>("setAllSeverities")->click();
            dialog->close();
        });
        window.FirstUseBar().findChild<QPushButton*>("firstUseSetup")->click();
        // By now the dialog is closed, so the bar must have noticed the new severities without a
        // restart.
        QVERIFY(!window.FirstUseBar().isVisible());
        window.close();

        TempDir on;
        // Points the settings at a second folder with all severities on; a window built from now
        // on reads that one and has no reason to show the bar.
        PrepareStore(on);
        LoggerWindow usual("");
        usual.show();
        QVERIFY(!usual.FirstUseBar().isVisible());
        usual.close();
    }

    // A link open from the start and one that goes down are lines of the host's own in the
    // table, never trace lines.
    void windowShowsWhatBecomesOfTheLinkAsHostLines() {
        TempDir dir;
        PrepareStore(dir);
        TraceTargetProcess target(dir.Path().string(), {"--rate", "100", "--count", "3"});
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        QTRY_COMPARE_WITH_TIMEOUT(
            HostLines(window),
            (QStringList{"ZeltoTrace: the trace link is up",
                         "ZeltoTrace: the trace link is down: Disconnected!"}),
            10000);
        QCOMPARE(window.Model().rowCount(), 6); // the greeting, three trace lines, the host's two
        window.close();
    }

    // A link that waits for its target at start (Auto Reconnect on, nobody listening yet) says
    // so among the lines.
    void windowSaysALinkIsReconnectingAtStart() {
        TempDir dir;
        PrepareStore(dir);
        WriteWholeFile(dir.File("Talvix/libzeltotrace.conf"),
                       "[Zelto%20IP]\nSeverity%20Table=11111111111\nReconnect=1\n");
        TempDir early;
        int port = TraceTargetProcess(early.Path().string(), {}).Port();
        QVERIFY(port != 0);
        LoggerWindow window(QString("127.0.0.1:%1").arg(port));
        QCOMPARE(HostLines(window), QStringList{"ZeltoTrace: reconnecting: waiting for the target "
                                                "(Error - Connection refused), Auto Reconnect is "
                                                "on"});
        window.close();
    }

    // The setup dialog names the target the link uses, port and all, not the saved one.
    void setupDialogShowsTheTargetOfTheOpenLink() {
        TempDir dir;
        PrepareStore(dir);
        TraceTargetProcess target(dir.Path().string(), {"--rate", "10"});
        QString remote = QString("127.0.0.1:%1").arg(target.Port());
        LoggerWindow window(remote);
        window.show();
        QString shown;
        QTimer::singleShot(0, this, [&shown] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget* dialog = QApplication::activeModalWidget();
            shown = dialog->findChild<QLineEdit*>("remoteName")->text();
            dialog->close();
        });
        QAction* setup = MenuAction(window, "&Setup...");
        QVERIFY(setup);
        setup->trigger();
        QCOMPARE(shown, remote);
        window.close();
        // The saved remote name stays as it was.
        QSettings saved(QString::fromStdString(dir.File("Talvix/libzeltotrace.conf")),
                        QSettings::IniFormat);
        QCOMPARE(saved.value("Zelto IP/Peer Name", "127.0.0.1").toString(), QString("127.0.0.1"));
    }

    // Quit while the target floods: the window closes within a second and stops taking lines.
    void closingWhileTheTargetFloodsEndsWithinASecond() {
        TempDir dir;
        PrepareStore(dir);
        TraceTargetProcess target(dir.Path().string(), {"--rate", "0"});
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > 1000, 10000);
        // Should closing hang, the flood ends after a while and the time shows it.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Stopping the target ends the stream of lines, so a close that is kept busy by it can
        // finish and be measured instead of blocking the run.
        connect(&watchdog, &QTimer::timeout, this, [&target] { target.Stop(); });
        // Five seconds is well beyond the one second allowed, so the watchdog cannot help a slow
        // close to pass.
        watchdog.start(5000);
        QElapsedTimer closing;
        closing.start();
        window.close();
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    }

    // The connection thread waits while the box is shown on the GUI thread, then goes on.
    void anOldProtocolVersionIsShownInABoxOnTheGuiThread() {
        TempDir dir;
        PrepareStore(dir);
        // Version 3 is one below the smallest version named in the expected message.
        TraceTargetProcess target(dir.Path().string(), {"--rate", "50", "--protocol-version", "3"});
        QString seen;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            // Looks for the box at every tick, as the moment it opens is not known. Timers still
            // fire while it is up, because a modal box runs an event loop.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                QVERIFY(box->thread() == QThread::currentThread());
                seen = box->windowTitle() + ": " + box->text();
                // Without this the box would stay open and the connection thread would go on
                // waiting.
                box->accept();
            }
        });
        // Started before the window exists, so a box that opens early is found too.
        closer.start(20);
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        QTRY_COMPARE_WITH_TIMEOUT(
            seen, "Error: Driver linux ethernet protocol version must be at least 4", 10000);
        // Lines arriving after the box was accepted show that the old version is reported but does
        // not end the connection.
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > 5, 10000);
        window.close();
    }

    // The timeline draws the store's levels in their colours and the marks over them; a click
    // selects the line of that time, among the rows the filter shows as well.
    void timelineShowsTheLevelsAndMarksAndAClickMovesTheTable() {
        TempDir dir;
        PrepareStore(dir);
        LoggerWindow window("");
        window.resize(900, 600);
        window.show();
        window.TakePendingLines();
        window.Model().Clear();
        // 200 s of lines, 10 ms apart: Information first, Errors in the second half.
        std::vector<LogTableModel::PendingLine> lines;
        for (int n = 0; n < 20000; ++n)
            lines.push_back({n * 10, n < 10000 ? 2 : 4, n % 2 ? "RX Data" : "TX Data",
                             "line " + std::to_string(n)});
        window.Model().Append(lines);
        window.Model().ToggleMark(5000);
        TimelineStrip& strip = window.Timeline();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QImage image = strip.grab().toImage();
        int bottom = image.height() - 2;
        QCOMPARE(image.pixelColor(strip.XOf(150'000), bottom), QColor(0xC0, 0x00, 0x00));
        QCOMPARE(image.pixelColor(strip.XOf(20'000), bottom),
                 strip.palette().color(QPalette::Text));
        QCOMPARE(image.pixelColor(strip.XOf(50'000), 0), QColor(0x20, 0x50, 0xE0));

        const qint64 msPerPixel = 200'000 / strip.width() + 1;
        for (const char* module : {"", "RX"}) {
            window.Filters().ShowBox().setText(module);
            QTRY_VERIFY(!window.Model().Filtering());
            QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(strip.XOf(150'000), 10));
            QModelIndex current = window.Table().currentIndex();
            QVERIFY(current.isValid());
            qint64 shown = window.Model().Store().Received(window.Model().RowSeq(current.row()));
            QVERIFY2(std::abs(shown - 150'000) <= msPerPixel + 10, std::to_string(shown).c_str());
            QVERIFY(
                window.Table().visualRect(current).intersects(window.Table().viewport()->rect()));
            QVERIFY(window.Model()
                        .index(current.row(), LogTableModel::ModuleColumn)
                        .data()
                        .toString()
                        .contains(module));
        }
        window.close();
    }

    // The README's picture: a driver bringing a link up, as a script of the simulated target.
    void screenshot() {
        TempDir dir;
        PrepareStore(dir);
        // The text begins right behind the bracket and ends with a line break, so its line breaks
        // number exactly its lines, which the count further down relies on.
        const std::string script = R"(1 0 configuration loaded: 2.4 GHz and 5 GHz, country DE
1 37 core adapter started, firmware 7.3.12.41
2 45 firmware event: init complete
2 46 command mailbox ready, 16 slots
6 1 SME: IDLE -> SCANNING
2 34 scan requested: 13 channels, active, 30 ms dwell
2 32 scan server: channel 1 done, 4 BSS
2 32 scan server: channel 6 done, 7 BSS
3 32 scan server: channel 11 timed out, no probe response
2 32 scan server: channel 36 done, 3 BSS
2 34 scan complete: 14 BSS, best "lab-ap-5g" rssi -48 dBm
6 1 SME: SCANNING -> CONNECTING
2 2 site selected: lab-ap-5g 00:1a:2b:3c:4d:5e channel 36
2 5 authentication request sent (open system)
2 5 authentication response: status 0
2 6 association request sent, listen interval 10
2 6 association response: status 0, AID 3
2 10 RSN: 4-way handshake started
2 10 RSN: pairwise key installed (CCMP)
2 10 RSN: group key installed (CCMP), key index 1
6 1 SME: CONNECTING -> CONNECTED
2 3 connection up, 866 Mbps, QoS on
2 25 QoS: 4 access categories admitted
2 7 rx frame 1: rssi -49 dBm, rate 650 Mbps
2 8 tx queue 0: 3 packets pending
2 7 rx frame 2: rssi -50 dBm, rate 650 Mbps
3 8 tx queue 2: high watermark reached, 120 packets
2 27 power save: entering doze, beacon 112
2 27 power save: awake, 2 frames buffered at the AP
4 12 HAL TX: descriptor 17 returned without a result
3 40 TX RESULT: retry limit exceeded for frame 3318
2 24 roaming: rssi -71 dBm below the threshold -70 dBm
2 34 background scan requested: 3 channels
2 34 background scan complete: no better BSS
7 16 console: statistics reset
2 7 rx frame 3: rssi -52 dBm, rate 585 Mbps
4 45 firmware event: watchdog fired on the MAC core
3 37 core adapter: recovery started
6 1 SME: CONNECTED -> RECOVERING
)";
        WriteWholeFile(dir.File("bring-up.txt"), script);
        TraceTargetProcess target(dir.Path().string(),
                                  {"--script", dir.File("bring-up.txt"), "--rate", "40"});
        QVERIFY(target.Port() != 0);
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        window.resize(960, 720);
        window.show();
        // The add-in's greeting, the host's line of the link, then each line of the script.
        std::size_t lines = 2 + std::count(script.begin(), script.end(), '\n');
        QTRY_VERIFY2_WITH_TIMEOUT(window.Model().TotalLines() == lines, target.Log().c_str(),
                                  10000);
        // TALVIX_SCREENSHOT_DIR names where the README's picture goes; otherwise the grab is
        // only checked.
        QString folder = qEnvironmentVariable("TALVIX_SCREENSHOT_DIR",
                                              QString::fromStdString(dir.Path().string()));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(window.grab().save(folder + "/zeltotrace-logger.png"));
        // Only the scans and the state changes, without the background scan; the first
        // "CONNECTED" found and highlighted.
        window.Filters().ShowBox().setText("scan SME");
        window.Filters().HideBox().setText("background");
        QTRY_VERIFY(window.Model().Filter().Active() && !window.Model().Filtering());
        QVERIFY(window.Model().rowCount() > 0 &&
                static_cast<std::uint64_t>(window.Model().rowCount()) < lines);
        window.Find().Box().setText("CONNECTED");
        window.FindNext(false);
        QVERIFY(window.Table().currentIndex().isValid());
        QVERIFY(window.grab().save(folder + "/zeltotrace-logger-filter.png"));
        // Every line again, the warnings and errors marked: the timeline above the table shows
        // the lines per interval by severity, the marks and the rows in view.
        window.Filters().ShowBox().clear();
        window.Filters().HideBox().clear();
        window.Find().Box().clear();
        QTRY_VERIFY(!window.Model().Filter().Active() && !window.Model().Filtering());
        for (int row = 0; row < window.Model().rowCount(); ++row) {
            QString level = window.Model().index(row, LogTableModel::LevelColumn).data().toString();
            if (level == "Warning" || level == "Error")
                window.Model().ToggleMark(row);
        }
        QVERIFY(!window.Model().Marks().empty());
        window.Table().clearSelection();
        window.Table().scrollToTop();
        QVERIFY(window.grab().save(folder + "/zeltotrace-logger-timeline.png"));
        window.close();

        TempDir off;
        PrepareStore(off, "00000000000");
        LoggerWindow firstUse("");
        firstUse.resize(960, 300);
        firstUse.show();
        QVERIFY(firstUse.FirstUseBar().isVisible());
        QVERIFY(firstUse.grab().save(folder + "/zeltotrace-first-use.png"));
        firstUse.close();
    }
};

// Supplies main, which creates the application object and runs the private slots as tests. The moc
// file is included below because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(LoggerWindowTest)
#include "LoggerWindowTest.moc"
