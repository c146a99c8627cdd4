/*
 * Hands each log line to the handler as views into the caller's strings, without copying them.
 */
#include "logger/HostEventSink.h"

HRESULT HostEventSink::AddLog(std::int32_t, std::int16_t nLevel, std::int32_t, std::int32_t,
                              BSTR strFilePath, std::int16_t, BSTR strText, VARIANT) {
    onLine_(nLevel, {strFilePath, SysStringLen(strFilePath)}, {strText, SysStringLen(strText)});
    return S_OK;
}
