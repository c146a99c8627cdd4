#include "transform/TrellonDialogHost.h"

#include <QFileDialog>
#include <QMessageBox>

QString QtTrellonDialogHost::ChooseScript(QWidget* parent, const QString& currentPath) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix("bts");
    dialog.setNameFilter("Bluetooth Script Files (*.bts);;All Files (*)");
    // Preselects the current script, which also opens the chooser in its folder.
    if (!currentPath.isEmpty())
        dialog.selectFile(currentPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QString QtTrellonDialogHost::ChooseSaveFile(QWidget* parent, const QString& proposedPath,
                                            const QString& defaultSuffix, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user type a name that doesn't exist yet; the suffix is added when the name
    // has none.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setNameFilter(filter);
    dialog.selectFile(proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

void QtTrellonDialogHost::ShowMessage(QWidget* parent, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::NoIcon, "Trellon", text, QMessageBox::Ok, parent);
    // With an empty detail the box shows no details button.
    box.setDetailedText(detail);
    box.exec();
}
