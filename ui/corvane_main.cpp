#include "common/DialogProgramStart.h"
#include "hardware/SerialPortList.h"
#include "ui/CFlashProgrammerApp.h"
#include "ui/CorvaneDialogHost.h"
#include "ui/CorvaneSettings.h"
#include "ui/CorvaneVersion.h"

#include <QApplication>

int main(int argc, char** argv) {
    DialogProgramInfo info{
        "corvane", kCorvaneVersionText,
        "Opens Corvane's dialog, which updates the external flash (and loads RAM) of a\n"
        "Bluetooth controller board over a serial port or a JTAG cable, or writes the\n"
        "commands as a script file, as configured in Data/Corvane.xml.",
        "corvane-cli"};
    if (std::optional<int> status = HandleDialogProgramStart(argc, argv, info, stdout, stderr))
        return *status;
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Talvix");
    QApplication::setApplicationName("Corvane");
    QtCorvaneDialogHost host;
    // The ports the system enumerates, and those the user names in the settings.
    CFlashProgrammerApp program(host, [] { return ListSerialPorts(ExtraSerialPortPaths()); });
    return program.Run();
}
