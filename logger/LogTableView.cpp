/*
 * Turns the copy shortcut into a signal and leaves other keys to QTableView.
 */
#include "logger/LogTableView.h"

#include <QKeyEvent>

void LogTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        emit copyRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}
