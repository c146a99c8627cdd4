#include "common/DialogProgramStart.h"
#include "transform/CTrellonDlg.h"
#include "transform/TrellonDialogHost.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    DialogProgramInfo info{
        "trellon", kTrellonVersionText,
        "Opens Trellon's dialog, which turns a binary Bluetooth script (.bts) into C\n"
        "arrays, a Norvik tester procedure or a plain byte list, with a live preview; a\n"
        "SCRIPT.bts given is shown at once.",
        "trellon-cli", "[SCRIPT.bts]"};
    if (std::optional<int> status = HandleDialogProgramStart(argc, argv, info, stdout, stderr))
        return *status;
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Talvix");
    QApplication::setApplicationName("Trellon");
    QtTrellonDialogHost host;
    CTrellonDlg dialog(host);
    dialog.show();
    // What the toolkit leaves of the arguments: the script a file manager opens with Trellon.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1)
        dialog.OpenScript(arguments.at(1));
    dialog.exec();
    return 0;
}
