#include "CFlashProgrammerApp.h"

#include "CFlashProgrammerDlg.h"

#include <cstdio>
#include <cstdlib>

CFlashProgrammerApp::CFlashProgrammerApp(CorvaneDialogHost& host, SerialPortLister serialPorts)
    : host_(host), serialPorts_(std::move(serialPorts)) {}

int CFlashProgrammerApp::Run() {
    CFlashProgrammerDlg dialog(host_, serialPorts_);
    if (!dialog.Initialise())
        return 1;
    dialog.exec();
    // The worker may be in the middle of a board operation that nobody waits for any more;
    // the settings are saved already, and ending here leaves the rest to the system.
    if (dialog.OperationRunning()) {
        std::fflush(nullptr);
        std::quick_exit(0);
    }
    return 0;
}
