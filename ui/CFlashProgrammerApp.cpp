#include "ui/CFlashProgrammerApp.h"

#include "hardware/JtagDriverChoice.h"
#include "ui/CFlashProgrammerDlg.h"
#include "ui/JtagDriverSetting.h"

#include <cstdio>
#include <cstdlib>

// A driver text that names no driver leaves the JTAG entries without access: they fail with
// "ERROR - Parallel port access.", and standard error says why.
CFlashProgrammerApp::CFlashProgrammerApp(CorvaneDialogHost& host, SerialPortLister serialPorts)
    : host_(host), serialPorts_(std::move(serialPorts)) {
    std::string error;
    jtagDriver_ = MakeJtagDriver(ChosenJtagDriver(), error);
    if (!error.empty())
        std::fprintf(stderr, "corvane: %s (setting \"%s\" or %s)\n", error.c_str(), JtagDriverValue,
                     JtagDriverVariable);
}

int CFlashProgrammerApp::Run() {
    CFlashProgrammerDlg dialog(host_, serialPorts_);
    dialog.SetJtagDriver(jtagDriver_.get());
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
