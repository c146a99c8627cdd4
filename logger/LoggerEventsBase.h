/*
 * Gives a host's sink its COM plumbing: a derived class adds AddLog and the reference count, and
 * the other events simply report success. The IDispatch calls fail with fixed codes, so events
 * have to arrive through the typed methods and not through Invoke.
 */
#pragma once

#include <zeltotrace/LoggerControl.h>

// A base for a host's sink: QueryInterface for _ILoggerControlEvents, IDispatch without type
// information, and every event but AddLog accepted without effect.
class LoggerEventsBase : public _ILoggerControlEvents {
  public:
    // An accepted id gets the same pointer whichever it is, and the AddRef belongs to the caller,
    // who owes a Release. Any other id sets the result to null.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override {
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
    HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override {
        if (!pctinfo)
            return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, const char**, std::uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, void*,
                   std::uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT MapFileID(std::int32_t, BSTR) override { return S_OK; }
    HRESULT MapFormatID(std::int32_t, BSTR, std::int32_t, BSTR, std::int16_t) override {
        return S_OK;
    }
    HRESULT LogEnable(VARIANT_BOOL) override { return S_OK; }
    HRESULT TriggerStart(std::int32_t) override { return S_OK; }
    HRESULT TriggerStop(std::int32_t, BSTR) override { return S_OK; }
    HRESULT Refresh() override { return S_OK; }
    HRESULT ClearAllInternalMaps() override { return S_OK; }
    HRESULT SetColumns(VARIANT, VARIANT) override { return S_OK; }
    HRESULT MapFormatIDStringTables(std::int32_t, std::int16_t, VARIANT) override { return S_OK; }

  protected:
    // Protected and not virtual: the object cannot be deleted through this base, so its lifetime
    // stays with the derived class.
    ~LoggerEventsBase() = default;
};
