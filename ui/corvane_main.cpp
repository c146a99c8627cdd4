#include "CFlashProgrammerApp.h"
#include "CorvaneDialogHost.h"
#include "ExtraSerialPorts.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Talvix");
    QApplication::setApplicationName("Corvane");
    QtCorvaneDialogHost host;
    CFlashProgrammerApp program(host, ExtraSerialPorts);
    return program.Run();
}
