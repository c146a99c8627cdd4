#include "ui/CFPListBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

CFPListBox::CFPListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUniformItemSizes(true);
}

void CFPListBox::AddLine(const QString& text) {
    addItem(text);
    // ClearAndSelect drops any earlier selection, so a new line replaces what the user had marked.
    setCurrentRow(count() - 1, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(count() - 1), QAbstractItemView::PositionAtTop);
}

void CFPListBox::ReplaceLastLine(const QString& text) {
    setUpdatesEnabled(false);
    // takeItem hands over ownership, hence the delete. On an empty list it returns null and the
    // line is simply added.
    delete takeItem(count() - 1);
    AddLine(text);
    setUpdatesEnabled(true);
    viewport()->update();
}

void CFPListBox::CopySelection() {
    QString text;
    // Walking the rows keeps the copied lines in list order, whatever order they were selected in.
    for (int row = 0; row < count(); ++row) {
        if (item(row)->isSelected())
            text += item(row)->text() + '\n';
    }
    QGuiApplication::clipboard()->setText(text);
}

void CFPListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && !event->isAutoRepeat())
        cKeyDown_ = true;
    // Copying works in either key order: C while Ctrl is held, or Ctrl while C is held.
    bool ctrlWithC = event->key() == Qt::Key_C && event->modifiers().testFlag(Qt::ControlModifier);
    bool cThenCtrl = event->key() == Qt::Key_Control && cKeyDown_;
    if (ctrlWithC || cThenCtrl) {
        CopySelection();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void CFPListBox::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_C && !event->isAutoRepeat())
        cKeyDown_ = false;
    QListWidget::keyReleaseEvent(event);
}

void CFPListBox::focusOutEvent(QFocusEvent* event) {
    // The release of C would go to another widget once focus is lost, leaving the flag set.
    cKeyDown_ = false;
    QListWidget::focusOutEvent(event);
}
