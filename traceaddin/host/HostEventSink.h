#pragma once

#include <zeltotrace/LoggerControl.h>

#include <functional>
#include <string_view>

// The host's sink for _ILoggerControlEvents. AddLog hands level, file path (the module name)
// and text on; it may be called on an add-in's own thread. The other events are accepted and
// have no effect in this host.
class HostEventSink final : public _ILoggerControlEvents {
  public:
    using LineHandler =
        std::function<void(int level, std::string_view module, std::string_view text)>;
    explicit HostEventSink(LineHandler onLine) : onLine_(std::move(onLine)) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    // The sink lives as long as the host's add-ins: references do not decide its life.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(std::uint32_t* pctinfo) override;
    HRESULT GetTypeInfo(std::uint32_t, LCID, void**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, const char**, std::uint32_t, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, void*,
                   std::uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT AddLog(std::int32_t nLogID, std::int16_t nLevel, std::int32_t nFormatID,
                   std::int32_t nFileID, BSTR strFilePath, std::int16_t nLine, BSTR strText,
                   VARIANT varData) override;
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

  private:
    LineHandler onLine_;
};
