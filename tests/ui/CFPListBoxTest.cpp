/*
 * Drives a list box through calls and synthetic key events, and checks its rows, its selection,
 * what is scrolled into view and what reaches the clipboard. Qt Test calls init and cleanup around
 * each test function and each data row, so a case starts with an empty, exposed list. The window
 * is only 120 pixels high, so 30 or 40 lines overflow it and the view checks have something to
 * prove.
 */
#include "ui/CFPListBox.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QtTest>

#include <memory>

class CFPListBoxTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<CFPListBox> list;

    void AddLines(int count) {
        for (int i = 0; i < count; ++i)
            list->AddLine(QString("line %1").arg(i));
    }
    // True only when the row's whole rectangle lies inside the viewport; a row cut by the edge
    // fails.
    bool InView(int row) {
        return list->viewport()->rect().contains(list->visualItemRect(list->item(row)));
    }

  private slots:
    void init() {
        list = std::make_unique<CFPListBox>();
        list->resize(300, 120);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    }

    void cleanup() { list.reset(); }

    void addLineSelectsOnlyTheNewestAndKeepsItInView() {
        AddLines(40);
        list->item(3)->setSelected(true);
        list->item(5)->setSelected(true);
        // Two extra selected rows and a view scrolled to the top give AddLine both a selection to
        // clear and a distance to scroll.
        list->verticalScrollBar()->setValue(0);
        list->AddLine("newest");
        QCOMPARE(list->count(), 41);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().front()->text(), QString("newest"));
        QVERIFY(InView(40));
    }

    void replaceLastLineRewritesOnlyTheLastLine() {
        list->ReplaceLastLine("on an empty list");
        QCOMPARE(list->count(), 1);
        AddLines(30);
        list->ReplaceLastLine("Programming 7%");
        list->ReplaceLastLine("Programming 8%");
        QCOMPARE(list->count(), 31);
        QCOMPARE(list->item(0)->text(), QString("on an empty list"));
        QCOMPARE(list->item(29)->text(), QString("line 28"));
        QCOMPARE(list->item(30)->text(), QString("Programming 8%"));
        QCOMPARE(list->selectedItems().size(), 1);
        QVERIFY(list->item(30)->isSelected());
        QVERIFY(InView(30));
        QVERIFY(list->updatesEnabled());
    }

    void copyKeys_data() {
        QTest::addColumn<QList<int>>("selectedRows");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        const QList<int> three = {1, 4, 7};
        const QString lines = "line 1\nline 4\nline 7\n";
        QTest::newRow("Ctrl+C") << three << "ctrl+c" << lines;
        QTest::newRow("C held, then Ctrl") << three << "c, ctrl" << lines;
        QTest::newRow("nothing selected") << QList<int>{} << "ctrl+c" << QString("");
        QTest::newRow("C alone") << three << "c" << QString("untouched");
        QTest::newRow("C released before Ctrl")
            << three << "c released, ctrl" << QString("untouched");
    }

    void copyKeys() {
        QFETCH(QList<int>, selectedRows);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        AddLines(10);
        list->clearSelection();
        for (int row : selectedRows)
            list->item(row)->setSelected(true);
        // The marker tells no copy at all from a copy of nothing: with no row selected, Ctrl+C
        // must still overwrite it with empty text.
        QGuiApplication::clipboard()->setText("untouched");

        if (keys == "ctrl+c") {
            QTest::keyClick(list.get(), Qt::Key_C, Qt::ControlModifier);
        } else if (keys == "c, ctrl") {
            // Control arrives while C is still down, and the copy must come from that order of
            // keys too.
            QTest::keyPress(list.get(), Qt::Key_C);
            QTest::keyPress(list.get(), Qt::Key_Control, Qt::ControlModifier);
            QTest::keyRelease(list.get(), Qt::Key_Control);
            QTest::keyRelease(list.get(), Qt::Key_C);
        } else if (keys == "c") {
            QTest::keyClick(list.get(), Qt::Key_C);
        } else {
            QTest::keyClick(list.get(), Qt::Key_C);
            QTest::keyClick(list.get(), Qt::Key_Control, Qt::ControlModifier);
        }
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    }
};

QTEST_MAIN(CFPListBoxTest)
#include "CFPListBoxTest.moc"
