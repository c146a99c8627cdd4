#include "CFlashProgrammerApp.h"
#include "CorvaneDialogHost.h"
#include "CorvaneSettings.h"
#include "SerialPortList.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Talvix");
    QApplication::setApplicationName("Corvane");
    QtCorvaneDialogHost host;
    // The ports the system enumerates, and those the user names in the settings.
    CFlashProgrammerApp program(host, [] { return ListSerialPorts(ExtraSerialPortPaths()); });
    return program.Run();
}
