/*
 * Reports an outdated protocol or another notice to the user, choosing between window and standard
 * error by whether the application object is a QApplication.
 */
#include "traceaddin/VersionWarning.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

namespace {

constexpr const char* WarningText = "Driver linux ethernet protocol version must be at least 4";

void ShowBox() {
    QMessageBox box(QMessageBox::NoIcon, "Error", WarningText, QMessageBox::Ok);
    box.exec();
}

} // namespace

void ShowVersionWarning() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        std::fprintf(stderr, "%s\n", WarningText);
        return;
    }
    // A blocking queued call to the thread it is made from would deadlock, so the GUI thread opens
    // the box directly.
    if (QThread::currentThread() == app->thread())
        ShowBox();
    else
        QMetaObject::invokeMethod(app, &ShowBox, Qt::BlockingQueuedConnection);
}

void PrintHeadlessNotice(const char* text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        std::fprintf(stderr, "%s\n", text);
}
