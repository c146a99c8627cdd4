#pragma once

#include <zeltotrace/LoggerControl.h>

#include <string>

// "0x80004005"
std::string HresultText(HRESULT result);

// An add-in library loaded with dlopen and its exports. The library stays loaded until the
// program ends: the Qt objects it made may outlive its last COM object.
class AddInLibrary {
  public:
    bool Load(const std::string& path, std::string& error);
    HRESULT Register() const { return registerServer_(); }
    HRESULT Unregister() const { return unregisterServer_(); }
    bool CanUnloadNow() const { return canUnloadNow_() == S_OK; }
    // Creates an object of the class and returns its ILoggerControl; nullptr with a reason.
    ILoggerControl* Create(const GUID& clsid, std::string& error) const;

  private:
    DllGetClassObjectFunction getClassObject_ = nullptr;
    DllCanUnloadNowFunction canUnloadNow_ = nullptr;
    DllRegisterServerFunction registerServer_ = nullptr;
    DllUnregisterServerFunction unregisterServer_ = nullptr;
};
