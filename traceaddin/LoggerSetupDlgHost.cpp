/*
 * Shows an error box over its parent and blocks until it closes.
 */
#include "traceaddin/LoggerSetupDlgHost.h"

#include <QMessageBox>

void QtLoggerSetupDlgHost::ShowError(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, "Error", text, QMessageBox::Ok, parent);
    box.exec();
}
