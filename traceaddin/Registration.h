#pragma once

#include <zeltotrace/LoggerControl.h>

#include <string>

// Registration in the per-user store ~/.config/Talvix/: the class, its ProgIDs and type
// library in "Classes" (the class root), the add-in entry in "Logger" under "AddIns".
inline constexpr const char* ClassesStoreName = "Classes";
inline constexpr const char* LoggerStoreName = "Logger";
inline constexpr const char* AddInsGroup = "AddIns";

// "{B6A0C0D1-7E52-...}"
std::string GuidText(const GUID& guid);

// Registers the class with modulePath as its in-process server and adds the add-in entry.
// A failure to write the class root is returned; problems with the add-in entry are not.
HRESULT RegisterLoggerControl(const std::string& modulePath);
HRESULT UnregisterLoggerControl();
