#pragma once

#include "traceaddin/ConnectionStateListener.h"
#include "traceaddin/ProfileStore.h"
#include "traceaddin/ThreadedSocket.h"
#include "traceaddin/ZeltoSettings.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>

class LoggerSetupDlgHost;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

// ZeltoTrace's setup dialog: names the target, connects and disconnects the trace link, sends
// the target its module and severity filters as the user changes them, and keeps named filter
// profiles. The link may report its state from its connection thread; the dialog then carries
// the report over to its own thread before touching anything.
class CLoggerSetupDlg : public QDialog, public ConnectionStateListener {
    Q_OBJECT

  public:
    CLoggerSetupDlg(ThreadedSocket& link, const ZeltoSettings& settings, int protocolVersion,
                    const std::string& profilePath, LoggerSetupDlgHost& host,
                    QWidget* parent = nullptr);

    void OnConnectionState(ThreadedSocket::LinkState state, int protocolVersion) override;

    // The remote name, flags and auto-reconnect flag as of the last reading of the controls or
    // the last flag change; what the add-in takes over however the dialog closes.
    ZeltoSettings Settings() const;

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void CreateControls();
    QGroupBox* CreateRemoteDetails();
    QGroupBox* CreateModuleFilter();
    QGroupBox* CreateSeverityFilter();
    QGroupBox* CreateExtraFilters();
    QGroupBox* CreateProfiles();
    QCheckBox* CreateFlagBox(int position, const QString& text, QGroupBox* group);

    void ReadControls();
    void ShowData();
    void ShowFlags();
    void ReadFlags(int first, int count);
    void SetFlags(int first, int count, char value);

    void HandleConnectionState(ThreadedSocket::LinkState state, int protocolVersion);
    void SendCommand(std::string_view text);
    void SendFilters();

    void OnConnectButton();
    void OnAutoReconnect();
    void OnModuleBox();
    void OnSeverityBox();
    void OnSetAll(int first, int count, char value);
    void FillProfileList();
    bool HasProfileName();
    void OnSaveProfile();
    void OnLoadProfile();
    void OnDeleteProfile();

    ThreadedSocket& link_;
    LoggerSetupDlgHost& host_;
    ProfileStore store_;

    std::string remoteName_;
    std::string statusText_;
    bool autoReconnect_ = false;
    std::string profileName_;
    FilterFlags flags_;
    int protocolVersion_ = 0;
    std::optional<ThreadedSocket::LinkState> lastState_;

    QLineEdit* remoteNameEdit_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QLineEdit* statusEdit_ = nullptr;
    QCheckBox* autoReconnectCheck_ = nullptr;
    QLineEdit* messagesLostEdit_ = nullptr;
    QProgressBar* messagesRateBar_ = nullptr;
    QLineEdit* queueSizeEdit_ = nullptr;
    QProgressBar* queueUsedBar_ = nullptr;
    QComboBox* profileCombo_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    std::array<QCheckBox*, FilterFlagCount> flagBoxes_{};
};
