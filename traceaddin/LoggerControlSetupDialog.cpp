// SetupDialog of the add-in object: the setup dialog, run modally on the host's thread.
#include "traceaddin/LoggerControl.h"

#include "traceaddin/CLoggerSetupDlg.h"
#include "traceaddin/LoggerSetupDlgHost.h"
#include "traceaddin/ModulePath.h"
#include "traceaddin/ProfileStore.h"

#include <QApplication>

HRESULT LoggerControl::SetupDialog() {
    // A host without widgets (a headless one) has nothing to show the dialog on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return S_OK;
    QtLoggerSetupDlgHost host;
    // While the host's link is open the dialog names the target it talks to, port and all,
    // not the saved one; left as it was, the saved name stays.
    ZeltoSettings shown = settings_;
    bool showsLink = openedByHost_ && !openedRemote_.empty();
    if (showsLink)
        shown.remoteName = openedRemote_;
    CLoggerSetupDlg dialog(*this, shown, ProtocolVersion(), ProfileFilePath(ZeltoModulePath()),
                           host);
    SetSetupDialog(&dialog);
    dialog.exec();
    SetSetupDialog(nullptr);
    // However the dialog was closed, the filters it sent are the target's now, and saved:
    // the user's choice outlasts the run's.
    std::string savedRemote = settings_.remoteName;
    settings_ = dialog.Settings();
    if (showsLink && settings_.remoteName == openedRemote_)
        settings_.remoteName = savedRemote;
    runFilterFlags_.reset();
    SaveZeltoSettings(storeName_, settings_);
    return S_OK;
}
