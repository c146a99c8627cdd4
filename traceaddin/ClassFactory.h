#pragma once

#include <zeltotrace/LoggerControl.h>

// The class object of LoggerControl: one per module, never deleted.
class ClassFactory final : public IClassFactory {
  public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(std::int32_t fLock) override;
};
