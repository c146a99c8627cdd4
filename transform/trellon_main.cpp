/*
 * Starts the dialog program: command line requests are handled first, and otherwise the dialog
 * runs until it is closed.
 */
#include "CTrellonDlg.h"
#include "DialogProgramStart.h"
#include "TrellonDialogHost.h"

#include <QApplication>

int main(int argc, char** argv) {
    DialogProgramInfo info{
        "trellon", kTrellonVersionText,
        "Opens Trellon's dialog, which turns a binary Bluetooth script (.bts) into C arrays, a\n"
        "Norvik tester procedure or a plain byte list, with a live preview.",
        "trellon-cli"};
    // A returned status ends the program before any QApplication exists.
    if (std::optional<int> status = HandleDialogProgramStart(argc, argv, info, stdout, stderr))
        return *status;
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Talvix");
    QApplication::setApplicationName("Trellon");
    // The dialog keeps a reference to the host, so the host is declared first and destroyed last.
    QtTrellonDialogHost host;
    CTrellonDlg dialog(host);
    dialog.exec();
    return 0;
}
