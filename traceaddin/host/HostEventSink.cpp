/*
 * Receives an add-in's events: QueryInterface answers three interface IDs with the same object,
 * and AddLog reduces a log event to level, file path and text for the handler given at
 * construction.
 */
#include "HostEventSink.h"

HRESULT HostEventSink::QueryInterface(REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__ILoggerControlEvents) {
        *ppvObject = static_cast<_ILoggerControlEvents*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

HRESULT HostEventSink::GetTypeInfoCount(std::uint32_t* pctinfo) {
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT HostEventSink::AddLog(std::int32_t, std::int16_t nLevel, std::int32_t, std::int32_t,
                              BSTR strFilePath, std::int16_t, BSTR strText, VARIANT) {
    // A string_view must not be built from a null pointer, so null becomes empty.
    onLine_(nLevel, strFilePath ? strFilePath : "", strText ? strText : "");
    return S_OK;
}
