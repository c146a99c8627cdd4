#pragma once

#include <zeltotrace/LoggerControl.h>

#include <optional>
#include <string>
#include <vector>

// The add-ins registered for the host in the per-user store ~/.config/Talvix/: "Logger" lists
// them under "AddIns" by ProgID, "Classes" leads from a ProgID to its class id and library.
struct RegisteredAddIn {
    std::string progId;
    std::string displayName;
    std::string libraryPath;
    GUID clsid{};
};

// Every listed add-in whose class is registered; the others are named in problems.
std::vector<RegisteredAddIn> ListRegisteredAddIns(std::vector<std::string>& problems);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::optional<GUID> ParseGuid(const std::string& text);

// Loads the library and runs its DllRegisterServer or DllUnregisterServer; false with a reason.
bool RegisterAddInLibrary(const std::string& path, bool unregister, std::string& error);
