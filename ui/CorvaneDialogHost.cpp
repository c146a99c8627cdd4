#include "ui/CorvaneDialogHost.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// The selection is tested as well as the result, because taking the front of an empty list is not
// allowed.
QString RunFileDialog(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Question:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

} // namespace

QString QtCorvaneDialogHost::ChooseHexFile(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("hex");
    dialog.setNameFilter("HEX Files (*.hex);;All Files (*)");
    return RunFileDialog(dialog);
}

QString QtCorvaneDialogHost::ChooseScriptFile(QWidget* parent, bool svf) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added to a name typed without a suffix: "board" becomes "board.svf" or "board.txt".
    dialog.setDefaultSuffix(svf ? "svf" : "txt");
    dialog.setNameFilter(svf ? "SVF Files (*.svf);;All Files (*)"
                             : "Script Files (*.txt);;All Files (*)");
    return RunFileDialog(dialog);
}

MessageButton QtCorvaneDialogHost::ShowMessage(QWidget* parent, const QString& text,
                                               const QString& caption, MessageKind kind,
                                               const QString& detail) {
    bool question = kind == MessageKind::Question;
    QMessageBox box(IconOf(kind), caption, text,
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
    box.setDetailedText(detail);
    int pressed = box.exec();
    // However a box without a question is closed, the answer is Ok. For a question everything but
    // Yes counts as No, including closing the box with Escape.
    if (!question)
        return MessageButton::Ok;
    return pressed == QMessageBox::Yes ? MessageButton::Yes : MessageButton::No;
}

void QtCorvaneDialogHost::RunModal(QDialog& dialog) {
    dialog.exec();
}
