/*
 * Puts the trace link behind a COM object that hosts drive by method name or through its
 * interfaces. Open starts the link, and OnStateChanged greets the target and sends the filters
 * once connected, unless a setup dialog is there to do it. Received bytes go to receiver_, and
 * trace lines pass through OnTraceLine to the event sinks. Reports can come from the link's
 * thread, so the dialog pointer is shared under setupDialogMutex_. Filters set for the run replace
 * those in settings_ but stay out of what is saved.
 */
#include "traceaddin/LoggerControl.h"

#include "traceaddin/ModuleCounts.h"
#include "traceaddin/PrefixedText.h"
#include "traceaddin/RemoteName.h"
#include "traceaddin/SocketError.h"
#include "traceaddin/TraceCommands.h"
#include "traceaddin/VersionWarning.h"

#include <array>
#include <strings.h>

namespace {

constexpr std::int16_t HelloLevel = 10;
constexpr const char* ConnectionText = "Zelto Tracer";
// The protocol version the setup dialog assumes once connected; hosts opening the link
// through ILoggerLink send their commands the same way.
constexpr int ConnectedProtocolVersion = 3;
constexpr int LowestSupportedVersion = 4;
constexpr int ReconnectIntervalMs = 2000;

struct MethodName {
    const char* name;
    DISPID dispid;
};
constexpr std::array<MethodName, 5> MethodNames = {
    {{"SetupDialog", DISPID_SetupDialog},
     {"Connect", DISPID_Connect},
     {"Disconnect", DISPID_Disconnect},
     {"Initialize", DISPID_Initialize},
     {"GetConnectionText", DISPID_GetConnectionText}}};

// Gives the caller a newly allocated string, which the caller must free.
HRESULT ReturnString(const char* text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace

LoggerControl::LoggerControl(std::string storeName) : storeName_(std::move(storeName)) {
    ++ModuleCounts::objects;
}

LoggerControl::~LoggerControl() {
    // The link's thread calls into this object: it must end before any member goes.
    openedByHost_ = false;
    // With no dialog set, a state change reported while the link stops reaches nobody.
    setupDialog_ = nullptr;
    ThreadedSocket::Disconnect();
    // Comes after the link has stopped, because OnTraceLine fires through this connection point.
    connectionPoint_.UnadviseAll();
    --ModuleCounts::objects;
}

// Each interface is a different base with its own pointer. IUnknown is answered through
// ILoggerControl every time, as COM clients compare that pointer to tell objects apart.
HRESULT LoggerControl::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ILoggerControl)
        *ppvObject = static_cast<ILoggerControl*>(this);
    else if (riid == IID_IConnectionPointContainer)
        *ppvObject = static_cast<IConnectionPointContainer*>(this);
    else if (riid == IID_ILoggerLink)
        *ppvObject = static_cast<ILoggerLink*>(this);
    else if (riid == IID_ILoggerLinkFilters)
        *ppvObject = static_cast<ILoggerLinkFilters*>(this);
    else
        *ppvObject = nullptr;
    if (!*ppvObject)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG LoggerControl::AddRef() {
    return ++references_;
}

ULONG LoggerControl::Release() {
    // Kept in a local, since references_ is gone once the object has deleted itself.
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT LoggerControl::GetTypeInfoCount(std::uint32_t* pctinfo) {
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT LoggerControl::GetTypeInfo(std::uint32_t, LCID, void** ppTInfo) {
    if (ppTInfo)
        *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

// Matches names without regard to case. An unknown name gets -1 and makes the result
// DISP_E_UNKNOWNNAME, but the remaining names are still looked up.
HRESULT LoggerControl::GetIDsOfNames(REFIID, const char** rgszNames, std::uint32_t cNames, LCID,
                                     DISPID* rgDispId) {
    if (!rgszNames || !rgDispId)
        return E_POINTER;
    HRESULT result = S_OK;
    for (std::uint32_t i = 0; i < cNames; ++i) {
        rgDispId[i] = -1;
        for (const MethodName& method : MethodNames)
            if (rgszNames[i] && strcasecmp(rgszNames[i], method.name) == 0)
                rgDispId[i] = method.dispid;
        if (rgDispId[i] == -1)
            result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

HRESULT LoggerControl::Invoke(DISPID dispIdMember, REFIID, LCID, std::uint16_t wFlags,
                              DISPPARAMS* pDispParams, VARIANT* pVarResult, void*,
                              std::uint32_t* puArgErr) {
    if (!(wFlags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    // Stands in for null parameters, so that the argument count check sees zero arguments.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    DISPPARAMS& params = pDispParams ? *pDispParams : none;
    HRESULT result = InvokeMethod(dispIdMember, params, pVarResult);
    // Connect is the one method with an argument, so the argument at fault is index 0.
    if (result == DISP_E_TYPEMISMATCH && puArgErr)
        *puArgErr = 0;
    return result;
}

HRESULT LoggerControl::InvokeMethod(DISPID dispIdMember, DISPPARAMS& params, VARIANT* result) {
    std::uint32_t expected = dispIdMember == DISPID_Connect ? 1 : 0;
    // Rejects unknown numbers before the switch, whose default branch serves GetConnectionText. A
    // method added between these bounds needs a case of its own, or it would be answered with the
    // connection text.
    if (dispIdMember < DISPID_SetupDialog || dispIdMember > DISPID_GetConnectionText)
        return DISP_E_MEMBERNOTFOUND;
    if (params.cArgs != expected || params.cNamedArgs != 0)
        return DISP_E_BADPARAMCOUNT;
    switch (dispIdMember) {
    case DISPID_SetupDialog:
        return SetupDialog();
    case DISPID_Connect: {
        const VARIANT& port = params.rgvarg[0];
        if (port.vt == VT_I2)
            return Connect(port.iVal);
        // Script hosts often pass whole numbers as 32 bits; the value is narrowed to the 16 bits
        // Connect takes.
        if (port.vt == VT_I4)
            return Connect(static_cast<std::int16_t>(port.lVal));
        return DISP_E_TYPEMISMATCH;
    }
    case DISPID_Disconnect:
        return Disconnect();
    case DISPID_Initialize:
        return Initialize();
    default: {
        BSTR text = nullptr;
        HRESULT hr = GetConnectionText(&text);
        // On success the result takes over the string; without a result to hold it, the string is
        // freed here. Freeing null does nothing.
        if (SUCCEEDED(hr) && result) {
            result->vt = VT_BSTR;
            result->bstrVal = text;
        } else {
            SysFreeString(text);
        }
        return hr;
    }
    }
}

// Reloads the settings and fires a "Hello" event to the sinks. The argument is not used, and the
// link itself is started by Open.
HRESULT LoggerControl::Connect(std::int16_t) {
    settings_ = LoadZeltoSettings(storeName_);
    // Copied before the run's flags go on top, so that SettingsToSave can still return what was
    // stored.
    savedFilterFlags_ = settings_.filterFlags;
    if (runFilterFlags_)
        settings_.filterFlags = *runFilterFlags_;
    static constexpr auto NoModule = MakePrefixedText("");
    static constexpr auto Hello = MakePrefixedText("Hello");
    connectionPoint_.FireAddLog(HelloLevel, NoModule.View(), Hello.View());
    return S_OK;
}

HRESULT LoggerControl::Disconnect() {
    SaveZeltoSettings(storeName_, SettingsToSave());
    return S_OK;
}

HRESULT LoggerControl::Initialize() {
    return S_OK;
}

HRESULT LoggerControl::GetConnectionText(BSTR* strConnText) {
    return ReturnString(ConnectionText, strConnText);
}

HRESULT LoggerControl::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP)
        return E_POINTER;
    *ppCP = nullptr;
    if (!(riid == DIID__ILoggerControlEvents))
        return CONNECT_E_NOCONNECTION;
    *ppCP = &connectionPoint_;
    // The connection point is a member of this object, so the reference handed out is counted here
    // and keeps both alive.
    AddRef();
    return S_OK;
}

HRESULT LoggerControl::Open(const char* strRemoteName) {
    std::string text = strRemoteName && *strRemoteName ? strRemoteName : settings_.remoteName;
    std::optional<RemoteName> remote = ParseRemoteName(text);
    // Checked before anything is closed, so a bad name leaves a running connection alone and just
    // records the error text.
    if (!remote) {
        openError_ = RemoteNameErrorText(text);
        return E_INVALIDARG;
    }
    if (IsConnected())
        Close();
    openError_.clear();
    // Set after Close, which clears it, and before Connect, because OnStateChanged reads it to
    // decide whether to greet the target.
    openedByHost_ = true;
    openedRemote_ = text;
    if (SeverityFlags(settings_.filterFlags).find('1') == std::string::npos)
        PrintHeadlessNotice(("ZeltoTrace: every severity is turned off in the saved filters, so "
                             "the target reports no trace lines (\"Severity Table\" in " +
                             ZeltoSettingsFile(storeName_) + ", or the setup dialog)")
                                .c_str());
    // Needed on each opening, since Close turns auto-reconnect off.
    SetAutoReconnect(settings_.autoReconnect, ReconnectIntervalMs);
    if (ThreadedSocket::Connect(remote->port, remote->host))
        return S_OK;
    int error = LastError();
    openError_ = ConnectionFailureText(error, LastErrorDetail());
    // With auto-reconnect on, the link keeps trying, as it does after a lost connection.
    if (AutoReconnect()) {
        ReconnectTick(false);
        // Tells the host that there is no connection yet but attempts go on; meanwhile
        // GetStatusText returns the failure kept in openError_.
        return S_FALSE;
    }
    return HRESULT_FROM_WIN32(static_cast<std::uint32_t>(error));
}

HRESULT LoggerControl::Close() {
    openedByHost_ = false;
    // The goodbye has to go out while the link is still up.
    if (IsConnected())
        SendCommand(*this, ConnectedProtocolVersion, GoodbyeCommand);
    // Switched off before disconnecting, so that the link is not opened again.
    SetAutoReconnect(false, 0);
    ThreadedSocket::Disconnect();
    return S_OK;
}

HRESULT LoggerControl::GetState(std::int32_t* pState) {
    if (!pState)
        return E_POINTER;
    *pState = IsConnected() ? LinkConnected : LinkDisconnected;
    return S_OK;
}

HRESULT LoggerControl::GetStatusText(BSTR* strStatus) {
    if (IsConnected())
        return ReturnString("Connected!", strStatus);
    return ReturnString(openError_.empty() ? "Disconnected!" : openError_.c_str(), strStatus);
}

HRESULT LoggerControl::GetFilterFlags(BSTR* strFlags) {
    return ReturnString(settings_.filterFlags.c_str(), strFlags);
}

// Takes exactly FilterFlagCount characters of '0' and '1'. Anything else, null included, is
// refused and changes nothing.
HRESULT LoggerControl::SetRunFilterFlags(const char* strFlags) {
    std::string flags = strFlags ? strFlags : "";
    if (flags.size() != FilterFlagCount || flags.find_first_not_of("01") != std::string::npos)
        return E_INVALIDARG;
    runFilterFlags_ = flags;
    settings_.filterFlags = flags;
    // Without a connection opened by the host, nothing is sent now; OnStateChanged sends
    // settings_.filterFlags after the next such connect.
    if (IsConnected() && openedByHost_.load())
        SendFilters(*this, ConnectedProtocolVersion, flags);
    return S_OK;
}

// Swaps the stored filter flags back in when the run has its own, so a temporary filter does not
// reach the settings file.
ZeltoSettings LoggerControl::SettingsToSave() const {
    ZeltoSettings saved = settings_;
    if (runFilterFlags_)
        saved.filterFlags = savedFilterFlags_;
    return saved;
}

void LoggerControl::OnDataReceived(const std::uint8_t* bytes, std::size_t count) {
    receiver_.OnDataReceived(bytes, count);
}

void LoggerControl::OnStateChanged(LinkState newState) {
    // No connection thread runs yet: the decoder is ours to reset.
    if (newState == Connected)
        receiver_.Reset();
    bool dialogOpen = ReportToSetupDialog(newState, ConnectedProtocolVersion);
    // Must follow the report, which has just set the receiver to ConnectedProtocolVersion.
    if (dialogOpen && newState == Disconnected)
        receiver_.SetProtocolVersion(0);
    // An open setup dialog has greeted the target with the filters it shows; the saved ones
    // sent after them would leave the target filtering otherwise than shown.
    if (newState == Connected && openedByHost_.load() && !dialogOpen) {
        SendCommand(*this, ConnectedProtocolVersion, GreetingCommand);
        SendFilters(*this, ConnectedProtocolVersion, settings_.filterFlags);
    }
    if (newState == Disconnected)
        ThreadedSocket::Disconnect();
}

// A stopping link hands no more lines to the sinks: with a slow sink the rest of a large read
// would otherwise hold up the stop for seconds.
void LoggerControl::OnTraceLine(int severity, std::string_view moduleName, std::string_view text) {
    if (StopRequested())
        return;
    connectionPoint_.FireAddLog(static_cast<std::int16_t>(severity), moduleName, text);
}

void LoggerControl::OnProtocolVersion(int version) {
    // Version 3 brings the warning, version 4 does not; an open dialog is told the version in both
    // cases.
    if (version < LowestSupportedVersion)
        ShowVersionWarning();
    ReportToSetupDialog(State(), version);
}

// Must be called on the dialog's thread, as the calling thread is recorded as the dialog's.
// Passing null waits for a report under way on another thread, so after the return no other thread
// still uses the old dialog.
void LoggerControl::SetSetupDialog(ConnectionStateListener* dialog) {
    std::lock_guard lock(setupDialogMutex_);
    setupDialog_ = dialog;
    setupDialogThread_ = std::this_thread::get_id();
}

// The dialog and the link take the version reported. On the dialog's own thread the dialog may do
// anything, even make the link report again; it is destroyed on that thread too. From another
// thread it only queues the report, under the lock that keeps it alive meanwhile.
bool LoggerControl::ReportToSetupDialog(LinkState state, int protocolVersion) {
    std::unique_lock lock(setupDialogMutex_, std::defer_lock);
    if (std::this_thread::get_id() != setupDialogThread_.load())
        lock.lock();
    // Read after the lock is taken, so that on the link's thread the dialog cannot be withdrawn
    // between the test and the call.
    ConnectionStateListener* dialog = setupDialog_.load();
    if (!dialog)
        return false;
    receiver_.SetProtocolVersion(protocolVersion);
    dialog->OnConnectionState(state, protocolVersion);
    return true;
}
