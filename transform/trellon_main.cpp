#include "CTrellonDlg.h"
#include "TrellonDialogHost.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Talvix");
    QApplication::setApplicationName("Trellon");
    QtTrellonDialogHost host;
    CTrellonDlg dialog(host);
    dialog.exec();
    return 0;
}
