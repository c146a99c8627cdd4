/*
 * Runs a dialog that connects a socket link to a remote trace source and sends it filter flags.
 * The members hold the data and the controls show it: ReadControls copies from controls to
 * members, ShowData copies back, so handlers read before they act. Link state changes are handled
 * on the dialog's own thread, where a new connection gets the greeting first and then the filters.
 * Later changes to the flags send the filters again.
 */
#include "traceaddin/CLoggerSetupDlg.h"

#include "traceaddin/LoggerSetupDlgHost.h"
#include "traceaddin/RemoteName.h"
#include "traceaddin/SocketError.h"
#include "traceaddin/TraceCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace {

constexpr int kReconnectIntervalMs = 2000;

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

CLoggerSetupDlg::CLoggerSetupDlg(ThreadedSocket& link, const ZeltoSettings& settings,
                                 int protocolVersion, const std::string& profilePath,
                                 LoggerSetupDlgHost& host, QWidget* parent)
    : QDialog(parent), link_(link), host_(host), remoteName_(settings.remoteName),
      autoReconnect_(settings.autoReconnect), flags_(settings.filterFlags),
      protocolVersion_(protocolVersion) {
    // Stored flags may be shorter or longer than the current set. Missing ones become '0' and
    // extra ones are cut, so an index below FilterFlagCount is valid from here on.
    flags_.resize(FilterFlagCount, '0');
    setWindowTitle("Setup");
    CreateControls();

    messagesLostEdit_->setText("0 Messages");
    queueSizeEdit_->setText("0k");
    // The link belongs to the caller and may already be up when the dialog is made, so the first
    // texts follow its present state.
    bool connected = link_.IsConnected();
    statusText_ = connected ? "Connected!" : "Disconnected!";
    connectButton_->setText(connected ? "&Disconnect" : "&Connect");
    messagesRateBar_->setRange(1, 10);
    store_.Load(profilePath);
    FillProfileList();
    ShowData();
}

void CLoggerSetupDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

// Built from the members, not the controls: a remote name still being typed is not included until
// ReadControls has run.
ZeltoSettings CLoggerSetupDlg::Settings() const {
    return ZeltoSettings{remoteName_, flags_, autoReconnect_};
}

void CLoggerSetupDlg::ReadControls() {
    remoteName_ = remoteNameEdit_->text().toStdString();
    autoReconnect_ = autoReconnectCheck_->isChecked();
    profileName_ = profileCombo_->currentText().toStdString();
    ReadFlags(0, FilterFlagCount);
}

// Overwrites the controls, so text that was typed but not yet read into the members is lost.
void CLoggerSetupDlg::ShowData() {
    remoteNameEdit_->setText(Text(remoteName_));
    statusEdit_->setText(Text(statusText_));
    autoReconnectCheck_->setChecked(autoReconnect_);
    profileCombo_->setEditText(Text(profileName_));
    ShowFlags();
}

void CLoggerSetupDlg::ShowFlags() {
    for (std::size_t i = 0; i < flagBoxes_.size(); ++i)
        flagBoxes_[i]->setChecked(flags_[i] == '1');
}

// Updates just the flags from first to first + count - 1; the others keep their values even if
// their boxes differ.
void CLoggerSetupDlg::ReadFlags(int first, int count) {
    for (int i = first; i < first + count; ++i)
        flags_[static_cast<std::size_t>(i)] =
            flagBoxes_[static_cast<std::size_t>(i)]->isChecked() ? '1' : '0';
}

// Replaces as many characters as it removes, so the length stays the same: on "000000", first 2,
// count 3 and value '1' give "001110".
void CLoggerSetupDlg::SetFlags(int first, int count, char value) {
    flags_.replace(static_cast<std::size_t>(first), static_cast<std::size_t>(count),
                   static_cast<std::size_t>(count), value);
}

void CLoggerSetupDlg::OnConnectionState(ThreadedSocket::LinkState state, int protocolVersion) {
    // Widgets may be used only from the thread they live in, so a call from another thread is
    // passed on through the event queue.
    if (QThread::currentThread() == thread()) {
        HandleConnectionState(state, protocolVersion);
        return;
    }
    // Queued to this object: dropped if the dialog is gone before its thread gets to it.
    QMetaObject::invokeMethod(
        this, [this, state, protocolVersion] { HandleConnectionState(state, protocolVersion); },
        Qt::QueuedConnection);
}

void CLoggerSetupDlg::HandleConnectionState(ThreadedSocket::LinkState state, int protocolVersion) {
    // A repeated report of the same state is dropped, so the greeting and filters go out once per
    // connection.
    if (lastState_ == state)
        return;
    lastState_ = state;
    if (state == ThreadedSocket::Connected) {
        link_.SetAutoReconnect(autoReconnect_, kReconnectIntervalMs);
        // Has to be set before the greeting and the filters, as both are sent with this version.
        protocolVersion_ = protocolVersion;
        statusText_ = "Connected!";
        SendCommand(GreetingCommand);
        connectButton_->setText("&Disconnect");
        SendFilters();
    } else {
        statusText_ = "Disconnected!";
        connectButton_->setText("&Connect");
        protocolVersion_ = 0;
    }
    // Queued, so the controls are refreshed from the event loop after the current handler has
    // returned.
    QMetaObject::invokeMethod(this, &CLoggerSetupDlg::ShowData, Qt::QueuedConnection);
}

// The leading :: picks the free function; inside the class the plain name would find this method
// and hide it.
void CLoggerSetupDlg::SendCommand(std::string_view text) {
    ::SendCommand(link_, protocolVersion_, text);
}

void CLoggerSetupDlg::SendFilters() {
    ::SendFilters(link_, protocolVersion_, flags_);
}

void CLoggerSetupDlg::OnConnectButton() {
    if (link_.IsConnected()) {
        // The goodbye needs the link, so it goes out before the disconnect.
        SendCommand(GoodbyeCommand);
        link_.Disconnect();
    } else {
        ReadControls();
        statusText_ = "Connecting...";
        statusEdit_->setText(Text(statusText_));
        // Paints the status at once, since the event loop does not run again until this handler is
        // done and Connect may take a while.
        statusEdit_->repaint();
        // A name that cannot be parsed never reaches Connect. After a Connect that succeeds the
        // status stays "Connecting..." until a state change replaces it.
        std::optional<RemoteName> remote = ParseRemoteName(remoteName_);
        if (!remote)
            statusText_ = RemoteNameErrorText(remoteName_);
        else if (!link_.Connect(remote->port, remote->host))
            statusText_ = ConnectionFailureText(ThreadedSocket::LastError(),
                                                ThreadedSocket::LastErrorDetail());
    }
    ShowData();
}

// Takes effect on the link at once, without waiting for the dialog to be accepted.
void CLoggerSetupDlg::OnAutoReconnect() {
    ReadControls();
    link_.SetAutoReconnect(autoReconnect_, kReconnectIntervalMs);
}

void CLoggerSetupDlg::OnModuleBox() {
    ReadFlags(0, ModuleFlagCount);
    SendFilters();
}

// Severity flags follow the module flags in the same string, so the range starts at
// ModuleFlagCount. The complete string is sent, not just this part.
void CLoggerSetupDlg::OnSeverityBox() {
    ReadFlags(ModuleFlagCount, SeverityFlagCount);
    SendFilters();
}

void CLoggerSetupDlg::OnSetAll(int first, int count, char value) {
    // The members change first because ShowFlags sets the boxes from them.
    SetFlags(first, count, value);
    ShowFlags();
    SendFilters();
}

void CLoggerSetupDlg::accept() {
    // Read before the dialog closes, so Settings gives the final contents of the controls to the
    // caller.
    ReadControls();
    SendFilters();
    QDialog::accept();
}
