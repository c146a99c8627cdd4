// ZeltoTrace 1.0 Type Library: everything a host needs to load libzeltotrace.so, create its
// LoggerControl object and receive its AddLog events.
//
// The binary interface is COM-like: interfaces are abstract classes whose virtual functions
// form the function table in the order declared here (no virtual destructors), objects are
// reference counted through IUnknown, strings are BSTRs (below), and a VARIANT is a small
// tagged struct.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARIANT_BOOL = std::int16_t;
using BSTR = char*;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = static_cast<HRESULT>(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = static_cast<HRESULT>(0x80040202u);
inline constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// A Windows Sockets error code (10061 for a refused connection ...) carried as an HRESULT.
inline constexpr HRESULT HRESULT_FROM_WIN32(std::uint32_t code) {
    return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}
inline constexpr std::uint32_t HRESULT_CODE(HRESULT hr) {
    return static_cast<std::uint32_t>(hr) & 0xFFFFu;
}

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Strings handed across the interface: a BSTR points to NUL-terminated UTF-8 whose length in
// bytes (without the NUL) is stored in the four bytes before it, so that a receiver learns the
// length without a scan. Make them with SysAllocString or SysAllocStringLen, free them with
// SysFreeString. The receiver of an [out] string frees it; an [in] string belongs to the caller
// and lasts for the call.
inline BSTR SysAllocStringLen(const char* text, std::uint32_t length) {
    auto* block = static_cast<char*>(std::malloc(sizeof length + length + 1));
    if (!block)
        return nullptr;
    std::memcpy(block, &length, sizeof length);
    if (text)
        std::memcpy(block + sizeof length, text, length);
    block[sizeof length + length] = 0;
    return block + sizeof length;
}
inline BSTR SysAllocString(const char* text) {
    return text ? SysAllocStringLen(text, static_cast<std::uint32_t>(std::strlen(text))) : nullptr;
}
// The length in bytes; 0 for a null BSTR, which stands for the empty string.
inline std::uint32_t SysStringLen(BSTR text) {
    std::uint32_t length = 0;
    if (text)
        std::memcpy(&length, text - sizeof length, sizeof length);
    return length;
}
inline void SysFreeString(BSTR text) {
    if (text)
        std::free(text - sizeof(std::uint32_t));
}

enum VARENUM : std::uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
};

struct VARIANT {
    std::uint16_t vt;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
    };
};

inline void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->lVal = 0;
}
inline void VariantClear(VARIANT* v) {
    if (v->vt == VT_BSTR)
        SysFreeString(v->bstrVal);
    VariantInit(v);
}

// Arguments of IDispatch::Invoke, last argument first, as in COM.
struct DISPPARAMS {
    VARIANT* rgvarg;
    DISPID* rgdispidNamedArgs;
    std::uint32_t cArgs;
    std::uint32_t cNamedArgs;
};
inline constexpr std::uint16_t DISPATCH_METHOD = 1;

// {B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7001}
inline constexpr GUID LIBID_ZeltoTraceLib = {
    0xB6A0C0D1, 0x7E52, 0x4B8A, {0x9F, 0x0E, 0x3C, 0x5D, 0x2A, 0x1E, 0x70, 0x01}};
// {B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7002}
inline constexpr GUID CLSID_LoggerControl = {
    0xB6A0C0D1, 0x7E52, 0x4B8A, {0x9F, 0x0E, 0x3C, 0x5D, 0x2A, 0x1E, 0x70, 0x02}};
// {B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7003}
inline constexpr GUID IID_ILoggerControl = {
    0xB6A0C0D1, 0x7E52, 0x4B8A, {0x9F, 0x0E, 0x3C, 0x5D, 0x2A, 0x1E, 0x70, 0x03}};
// {B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7004}
inline constexpr GUID DIID__ILoggerControlEvents = {
    0xB6A0C0D1, 0x7E52, 0x4B8A, {0x9F, 0x0E, 0x3C, 0x5D, 0x2A, 0x1E, 0x70, 0x04}};
// {B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7005}: our extension, outside the type library's coclass.
inline constexpr GUID IID_ILoggerLink = {
    0xB6A0C0D1, 0x7E52, 0x4B8A, {0x9F, 0x0E, 0x3C, 0x5D, 0x2A, 0x1E, 0x70, 0x05}};
// {B6A0C0D1-7E52-4B8A-9F0E-3C5D2A1E7006}: our extension for the filters of one run.
inline constexpr GUID IID_ILoggerLinkFilters = {
    0xB6A0C0D1, 0x7E52, 0x4B8A, {0x9F, 0x0E, 0x3C, 0x5D, 0x2A, 0x1E, 0x70, 0x06}};

// The standard interfaces, with their usual identities.
inline constexpr GUID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IDispatch = {
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr GUID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr GUID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

inline constexpr const char* ProgID_LoggerControl = "ZeltoTrace.LoggerControl.1";
inline constexpr const char* VersionIndependentProgID_LoggerControl = "ZeltoTrace.LoggerControl";

class IUnknown {
  public:
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// This library offers no type information objects: GetTypeInfoCount reports 0.
class IDispatch : public IUnknown {
  public:
    virtual HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t iTInfo, LCID lcid, void** ppTInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, const char** rgszNames, std::uint32_t cNames,
                                  LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, std::uint16_t wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, void* pExcepInfo,
                           std::uint32_t* puArgErr) = 0;
};

// "ILoggerControl Interface"
enum : DISPID {
    DISPID_SetupDialog = 1,
    DISPID_Connect = 2,
    DISPID_Disconnect = 3,
    DISPID_Initialize = 4,
    DISPID_GetConnectionText = 5,
};

class ILoggerControl : public IDispatch {
  public:
    virtual HRESULT SetupDialog() = 0;
    virtual HRESULT Connect(std::int16_t iPort) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT Initialize() = 0;
    virtual HRESULT GetConnectionText(BSTR* strConnText) = 0;
};

// "_ILoggerControlEvents Interface": implemented by the host's sink.
enum : DISPID {
    DISPID_AddLog = 1,
    DISPID_MapFileID = 2,
    DISPID_MapFormatID = 3,
    DISPID_LogEnable = 4,
    DISPID_TriggerStart = 5,
    DISPID_TriggerStop = 6,
    DISPID_Refresh = 7,
    DISPID_ClearAllInternalMaps = 8,
    DISPID_SetColumns = 9,
    DISPID_MapFormatIDStringTables = 10,
};

class _ILoggerControlEvents : public IDispatch {
  public:
    virtual HRESULT AddLog(std::int32_t nLogID, std::int16_t nLevel, std::int32_t nFormatID,
                           std::int32_t nFileID, BSTR strFilePath, std::int16_t nLine, BSTR strText,
                           VARIANT varData) = 0;
    virtual HRESULT MapFileID(std::int32_t nFileID, BSTR strPath) = 0;
    virtual HRESULT MapFormatID(std::int32_t nFormatID, BSTR strFormat, std::int32_t nFileID,
                                BSTR strFilePath, std::int16_t nLine) = 0;
    virtual HRESULT LogEnable(VARIANT_BOOL bEnable) = 0;
    virtual HRESULT TriggerStart(std::int32_t nmsOffsetPre) = 0;
    virtual HRESULT TriggerStop(std::int32_t nmsOffsetPost, BSTR strFilename) = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT ClearAllInternalMaps() = 0;
    virtual HRESULT SetColumns(VARIANT avstrNames, VARIANT avnDefaultWidth) = 0;
    virtual HRESULT MapFormatIDStringTables(std::int32_t nFormatID, std::int16_t nTableIndex,
                                            VARIANT avTable) = 0;
};

// Our extension, reached through QueryInterface: opens and closes the trace link with the saved
// settings, for hosts without the setup dialog. Once connected the object greets the target
// and sends the saved filters; Close says goodbye first.
enum LinkState : std::int32_t {
    LinkDisconnected = 0,
    LinkConnected = 2,
};

class ILoggerLink : public IUnknown {
  public:
    // An empty or null strRemoteName uses the saved remote name; a name may carry a port
    // ("host:700", "[::1]:700"). A failed connection returns the Windows Sockets error as
    // HRESULT_FROM_WIN32 (10061: refused, 10060: timeout, 10064: host down, 10065: no route).
    // With auto-reconnect on in the saved settings it returns S_FALSE instead: the link keeps
    // trying every 2 s, and GetStatusText names why it is not up yet.
    virtual HRESULT Open(const char* strRemoteName) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetState(std::int32_t* pState) = 0;
    // "Connected!", "Disconnected!" or the error of the last Open ("Error - Connection refused").
    virtual HRESULT GetStatusText(BSTR* strStatus) = 0;
};

// Our extension, reached through QueryInterface: the filters the target is sent, as 60
// characters '1' or '0' (49 module flags, then the 11 severity and extra flags: severities 1
// to 7, Debug RX, Debug TX, Debug Control, OMBRA Record).
class ILoggerLinkFilters : public IUnknown {
  public:
    // The filters in force: the saved ones, or those of SetRunFilterFlags.
    virtual HRESULT GetFilterFlags(BSTR* strFlags) = 0;
    // Filters for this run only, sent to the target from now on (at once when the link is up)
    // and never saved; the setup dialog's choice replaces them. Call after Connect (which reads
    // the saved settings) and before Open. E_INVALIDARG unless 60 characters '0' or '1'.
    virtual HRESULT SetRunFilterFlags(const char* strFlags) = 0;
};

class IClassFactory : public IUnknown {
  public:
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    virtual HRESULT LockServer(std::int32_t fLock) = 0;
};

class IConnectionPointContainer;

// A minimal connection point: no enumerators.
class IConnectionPoint : public IUnknown {
  public:
    virtual HRESULT GetConnectionInterface(IID* pIID) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** ppCPC) = 0;
    virtual HRESULT Advise(IUnknown* pUnkSink, DWORD* pdwCookie) = 0;
    // Once Unadvise returns, the sink is never called again; called from inside an AddLog, it
    // only lets the event under way finish its round of the sinks. It waits for an AddLog under
    // way on the add-in's thread, so a sink's AddLog must never wait for a thread that may be
    // calling Unadvise.
    virtual HRESULT Unadvise(DWORD dwCookie) = 0;
};

class IConnectionPointContainer : public IUnknown {
  public:
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) = 0;
};

// The library's exports, looked up with dlsym.
extern "C" {
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID rclsid, REFIID riid, void** ppv);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();
using DllUnregisterServerFunction = HRESULT (*)();
}
