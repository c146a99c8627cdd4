#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <QtTest>

// A dialog's control by its object name; a missing one ends the test program.
template <typename T> T* FindControl(QWidget* dialog, const char* name) {
    T* control = dialog->findChild<T*>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// Clicks a button near its left edge, where a radio button or check box has its indicator.
inline void ClickControl(QWidget* dialog, const char* name) {
    auto* button = FindControl<QAbstractButton>(dialog, name);
    QPoint point(qMin(8, button->width() / 2), button->height() / 2);
    QTest::mouseClick(button, Qt::LeftButton, {}, point);
}
