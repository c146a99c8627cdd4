#pragma once

#include "traceaddin/ConnectionStateListener.h"
#include "traceaddin/SinkConnectionPoint.h"
#include "traceaddin/ThreadedSocket.h"
#include "traceaddin/TraceReceiver.h"
#include "traceaddin/ZeltoSettings.h"

#include <zeltotrace/LoggerControl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// The add-in object: ILoggerControl for the host, the connection point for its sinks, and
// itself the trace link, whose trace lines become AddLog events. ILoggerLink is our extension
// for hosts without the setup dialog. Create it on a thread that runs a Qt event loop.
class LoggerControl final : public ILoggerControl,
                            public IConnectionPointContainer,
                            public ILoggerLink,
                            public ILoggerLinkFilters,
                            public ThreadedSocket,
                            private TraceSink {
  public:
    // storeName names the per-user store of the settings (the library's file name without
    // extension).
    explicit LoggerControl(std::string storeName);
    ~LoggerControl();

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override;
    HRESULT GetTypeInfo(std::uint32_t iTInfo, LCID lcid, void** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, const char** rgszNames, std::uint32_t cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, std::uint16_t wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, void* pExcepInfo,
                   std::uint32_t* puArgErr) override;
    // ILoggerControl
    HRESULT SetupDialog() override;
    HRESULT Connect(std::int16_t iPort) override;
    HRESULT Disconnect() override;
    HRESULT Initialize() override;
    HRESULT GetConnectionText(BSTR* strConnText) override;
    // IConnectionPointContainer
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    // ILoggerLink
    HRESULT Open(const char* strRemoteName) override;
    HRESULT Close() override;
    HRESULT GetState(std::int32_t* pState) override;
    HRESULT GetStatusText(BSTR* strStatus) override;
    // ILoggerLinkFilters
    HRESULT GetFilterFlags(BSTR* strFlags) override;
    HRESULT SetRunFilterFlags(const char* strFlags) override;

    // For the setup dialog: the settings it starts from and hands back, and the listener that
    // hears of the link's state while it is open (nullptr when closed).
    ZeltoSettings& Settings() { return settings_; }
    int ProtocolVersion() const { return receiver_.ProtocolVersion(); }
    void SetSetupDialog(ConnectionStateListener* dialog);

  protected:
    void OnDataReceived(const std::uint8_t* bytes, std::size_t count) override;
    void OnStateChanged(LinkState newState) override;

  private:
    void OnTraceLine(int severity, std::string_view moduleName, std::string_view text) override;
    void OnProtocolVersion(int version) override;
    HRESULT InvokeMethod(DISPID dispIdMember, DISPPARAMS& params, VARIANT* result);
    // The settings as they are to be saved: without this run's filters.
    ZeltoSettings SettingsToSave() const;
    // False when no setup dialog is open.
    bool ReportToSetupDialog(LinkState state, int protocolVersion);

    std::atomic<ULONG> references_{1};
    std::string storeName_;
    ZeltoSettings settings_;
    // The host's filters for this run, in settings_ while they last, and the saved ones.
    std::optional<FilterFlags> runFilterFlags_;
    FilterFlags savedFilterFlags_;
    TraceReceiver receiver_{*this};
    SinkConnectionPoint connectionPoint_{*this};
    std::atomic<ConnectionStateListener*> setupDialog_{nullptr};
    std::atomic<std::thread::id> setupDialogThread_{};
    std::mutex setupDialogMutex_;
    // Set while the host holds the link open through ILoggerLink.
    std::atomic<bool> openedByHost_{false};
    // The target the host opened the link to, as given; shown by the setup dialog while open.
    std::string openedRemote_;
    std::string openError_;
};
