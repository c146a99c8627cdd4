#pragma once

#include "logger/LoggerEventsBase.h"

#include <functional>
#include <string_view>

// The host's sink for _ILoggerControlEvents. AddLog hands level, file path (the module name)
// and text on; it may be called on an add-in's own thread. The other events have no effect in
// this host.
class HostEventSink final : public LoggerEventsBase {
  public:
    using LineHandler =
        std::function<void(int level, std::string_view module, std::string_view text)>;
    explicit HostEventSink(LineHandler onLine) : onLine_(std::move(onLine)) {}

    // The sink lives as long as the host's add-ins: references do not decide its life.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT AddLog(std::int32_t nLogID, std::int16_t nLevel, std::int32_t nFormatID,
                   std::int32_t nFileID, BSTR strFilePath, std::int16_t nLine, BSTR strText,
                   VARIANT varData) override;

  private:
    LineHandler onLine_;
};
