/*
 * Loads an add-in library, resolves its four COM-style exports and has its class factory make
 * logger controls. Load comes first and must have succeeded: Create and the one-line calls in the
 * class go through the stored pointers without a check. Failures come back as text in error, with
 * any HRESULT written by HresultText.
 */
#include "logger/AddInLibrary.h"

#include <cstdio>
#include <dlfcn.h>

std::string HresultText(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

bool AddInLibrary::Load(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here with a reason instead of at its first call;
    // RTLD_LOCAL keeps this add-in's exports from resolving the symbols of libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    getClassObject_ =
        reinterpret_cast<DllGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
    canUnloadNow_ = reinterpret_cast<DllCanUnloadNowFunction>(dlsym(handle, "DllCanUnloadNow"));
    registerServer_ =
        reinterpret_cast<DllRegisterServerFunction>(dlsym(handle, "DllRegisterServer"));
    unregisterServer_ =
        reinterpret_cast<DllUnregisterServerFunction>(dlsym(handle, "DllUnregisterServer"));
    if (!getClassObject_ || !canUnloadNow_ || !registerServer_ || !unregisterServer_) {
        error = path + " is not an add-in library: it lacks the DllGetClassObject, "
                       "DllCanUnloadNow, DllRegisterServer and DllUnregisterServer exports";
        return false;
    }
    return true;
}

ILoggerControl* AddInLibrary::Create(const GUID& clsid, std::string& error) const {
    void* factory = nullptr;
    HRESULT result = getClassObject_(clsid, IID_IClassFactory, &factory);
    if (FAILED(result) || !factory) {
        error = "the library offers no class object for the registered class (" +
                HresultText(result) + ")";
        return nullptr;
    }
    void* control = nullptr;
    result =
        static_cast<IClassFactory*>(factory)->CreateInstance(nullptr, IID_ILoggerControl, &control);
    // The factory is needed for this one call, so its reference goes back before the result is
    // looked at, on failure too.
    static_cast<IClassFactory*>(factory)->Release();
    if (FAILED(result) || !control) {
        error = "the class object made no ILoggerControl (" + HresultText(result) + ")";
        return nullptr;
    }
    return static_cast<ILoggerControl*>(control);
}
