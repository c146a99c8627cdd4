// The library's four exports; everything else stays hidden.
#include "traceaddin/ClassFactory.h"
#include "traceaddin/ModuleCounts.h"
#include "traceaddin/ModulePath.h"
#include "traceaddin/Registration.h"

// C linkage keeps the names unmangled, so that dlsym finds them as written.
#define ZELTO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
ClassFactory classFactory;
}

ZELTO_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The output is already null here, so a refused class leaves the caller no stale pointer.
    if (!(rclsid == CLSID_LoggerControl))
        return CLASS_E_CLASSNOTAVAILABLE;
    return classFactory.QueryInterface(riid, ppv);
}

ZELTO_EXPORT HRESULT DllCanUnloadNow() {
    // One counted object or lock is enough to answer S_FALSE, which keeps the library loaded.
    return ModuleCounts::objects.load() == 0 && ModuleCounts::locks.load() == 0 ? S_OK : S_FALSE;
}

ZELTO_EXPORT HRESULT DllRegisterServer() {
    return RegisterLoggerControl(ZeltoModulePath());
}

ZELTO_EXPORT HRESULT DllUnregisterServer() {
    return UnregisterLoggerControl();
}
