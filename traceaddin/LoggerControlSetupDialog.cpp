// SetupDialog of the add-in object: the setup dialog, run modally on the host's thread.
#include "LoggerControl.h"

#include "CLoggerSetupDlg.h"
#include "LoggerSetupDlgHost.h"
#include "ModulePath.h"
#include "ProfileStore.h"

#include <QApplication>

HRESULT LoggerControl::SetupDialog() {
    // A host without widgets (a headless one) has nothing to show the dialog on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return S_OK;
    QtLoggerSetupDlgHost host;
    CLoggerSetupDlg dialog(*this, settings_, ProtocolVersion(), ProfileFilePath(ZeltoModulePath()),
                           host);
    SetSetupDialog(&dialog);
    dialog.exec();
    SetSetupDialog(nullptr);
    // However the dialog was closed, the filters it sent are the target's now, and saved:
    // the user's choice outlasts the run's.
    settings_ = dialog.Settings();
    runFilterFlags_.reset();
    SaveZeltoSettings(storeName_, settings_);
    return S_OK;
}
