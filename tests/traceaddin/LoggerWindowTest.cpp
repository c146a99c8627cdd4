// zelto-logger's table model and window (offscreen), the window against the simulated target.
#include "LoggerWindow.h"
#include "AddInRegistry.h"
#include "LogTableModel.h"
#include "TempDir.h"
#include "TraceTargetProcess.h"

#include <QApplication>
#include <QBrush>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>

class LoggerWindowTest : public QObject {
    Q_OBJECT

  private:
    // Each test's own store, with the add-in registered and every severity let through.
    void PrepareStore(const TempDir& dir) {
        // Points the user's native settings at the temporary folder, so the test neither reads nor
        // changes the real configuration. This has to come before the registration and the window,
        // which use the store.
        QString folder = QString::fromStdString(dir.Path().string());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
        std::filesystem::create_directories(dir.Path() / "Talvix");
        // Written as raw text in the format QSettings reads, where a space in a group or key name
        // is stored as %20. The eleven ones let every severity pass.
        WriteWholeFile(dir.File("Talvix/libzeltotrace.conf"),
                       "[Zelto%20IP]\nSeverity%20Table=11111111111\n");
        std::string error;
        // A failing check in this helper returns only from the helper; the test is marked as
        // failed but its remaining lines still run.
        QVERIFY2(RegisterAddInLibrary(ZELTOTRACE_LIBRARY, false, error), error.c_str());
    }

    static std::vector<LogTableModel::PendingLine> Lines() {
        return {{0, 10, "", "Hello"},
                {1000, 2, "RX Data", "frame received"},
                {2000, 4, "Scan Manager", "scan failed: rx timeout"},
                {3000, 3, "TX Data", "queue full"}};
    }

  private slots:
    void modelFiltersOnTextAndModuleIgnoringCase() {
        LogTableModel model;
        model.Append(Lines());
        QCOMPARE(model.rowCount(), 4);
        // Two of the four lines match: one by its module, "RX Data", and one by its text, "rx
        // timeout". "TX Data" with "queue full" matches in neither.
        model.SetFilter("RX");
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, LogTableModel::ModuleColumn).data().toString(), "RX Data");
        QCOMPARE(model.index(1, LogTableModel::TextColumn).data().toString(),
                 "scan failed: rx timeout");
        // Lines added while a filter is set pass through it too. Only "Rx again" matches, so 2
        // rows become 3, while the total counts all 6 lines.
        model.Append({{4000, 2, "Report", "no match"}, {5000, 2, "Report", "Rx again"}});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.TotalLines(), std::size_t(6));
        // An empty filter brings back the lines that were hidden, which shows that filtering does
        // not discard them.
        model.SetFilter("");
        QCOMPARE(model.rowCount(), 6);
        model.Clear();
        QCOMPARE(model.rowCount(), 0);
    }

    void modelGivesEachLevelItsColourAndTheRowItsText() {
        LogTableModel model;
        model.Append(Lines());
        // Row 1 has level 2, which gets no colour of its own; rows 2 and 3 have levels 4 and 3 and
        // must differ from each other.
        QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
        QBrush error = model.index(2, 0).data(Qt::ForegroundRole).value<QBrush>();
        QBrush warning = model.index(3, 0).data(Qt::ForegroundRole).value<QBrush>();
        QVERIFY(error.color() != warning.color());
        // The expected time is formatted in local time here as well, so the test does not depend
        // on the machine's time zone.
        QString time = QDateTime::fromMSecsSinceEpoch(1000).toString("HH:mm:ss.zzz");
        QCOMPARE(model.RowText(1), time + "\t2\tRX Data\tframe received");
    }

    void windowShowsTheTargetsLinesAndFollowsTheNewestUntilScrolledUp() {
        TempDir dir;
        PrepareStore(dir);
        TraceTargetProcess target(dir.Path().string(), {"--rate", "400"});
        QVERIFY(target.Port() != 0);
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        window.resize(600, 300);
        window.show();
        // Waits for far more lines than a window 300 pixels high can show, so that the scroll bar
        // has a range to follow.
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > 100, 10000);
        QCOMPARE(window.Model().index(0, LogTableModel::TextColumn).data().toString(), "Hello");
        QCOMPARE(window.Model().index(1, LogTableModel::LevelColumn).data().toInt(), 1);
        QScrollBar* scroll = window.Table().verticalScrollBar();
        QTRY_VERIFY(scroll->maximum() > 0 && scroll->value() == scroll->maximum());

        // Moving away from the bottom must stop the view from following new lines.
        scroll->setValue(0);
        std::size_t seen = window.Model().TotalLines();
        // The position check below only means something after new lines have arrived, so 50 more
        // are awaited.
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > seen + 50, 10000);
        QCOMPARE(scroll->value(), 0);
        bool counted = false;
        // Searches all labels of the status bar, since it is enough that one shows the counts. The
        // pattern admits commas and dots as digit separators.
        for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
            counted = counted || label->text().contains(
                                     QRegularExpression("^[0-9,.]+ lines, [0-9,.]+ lines/s$"));
        QVERIFY(counted);

        window.FilterBox().setText("beacon");
        // No events are handled between setting the filter and these comparisons, so no new lines
        // can shift the counts in between.
        int shown = window.Model().rowCount();
        QVERIFY(shown > 0 && static_cast<std::size_t>(shown) < window.Model().TotalLines());
        QVERIFY(window.SaveLines(QString::fromStdString(dir.File("saved.txt"))));
        std::string saved = ReadWholeFile(dir.File("saved.txt"));
        // The saved file must hold at least one line break for each row shown.
        QVERIFY(std::count(saved.begin(), saved.end(), '\n') >= shown);
        QVERIFY(saved.find("beacon") != std::string::npos);
        window.close();
    }

    // The connection thread waits while the box is shown on the GUI thread, then goes on.
    void anOldProtocolVersionIsShownInABoxOnTheGuiThread() {
        TempDir dir;
        PrepareStore(dir);
        TraceTargetProcess target(dir.Path().string(), {"--rate", "50", "--protocol-version", "3"});
        QString seen;
        QTimer closer;
        // The box blocks the test's normal flow while it is open, but its own event loop still
        // runs timers. This timer polls for the box, notes its text and closes it. It is started
        // before the window exists, so it is ready whenever the box appears.
        connect(&closer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Widgets may only be used on the GUI thread, which is where this callback runs;
                // the box must live there although the connection thread caused it.
                QVERIFY(box->thread() == QThread::currentThread());
                seen = box->windowTitle() + ": " + box->text();
                // Closing the box releases the waiting connection thread; without this the test
                // would hang.
                box->accept();
            }
        });
        closer.start(20);
        LoggerWindow window(QString("127.0.0.1:%1").arg(target.Port()));
        QTRY_COMPARE_WITH_TIMEOUT(
            seen, "Error: Driver linux ethernet protocol version must be at least 4", 10000);
        // Lines arriving after the box show that the old version causes a message but does not end
        // the connection.
        QTRY_VERIFY_WITH_TIMEOUT(window.Model().TotalLines() > 5, 10000);
        window.close();
    }
};

// Supplies a main function that creates the application object the widgets need. The moc output is
// included below because the test class is declared in a source file, not in a header.
QTEST_MAIN(LoggerWindowTest)
#include "LoggerWindowTest.moc"
