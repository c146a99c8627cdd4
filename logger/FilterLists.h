#pragma once

#include <string>
#include <string_view>

// The filters of one run as given on the command line: "all", or names and numbers separated
// by commas ("Error,Warning,3", "RX Data,7"); those listed are turned on and the rest off.
// Names are matched without regard to case. Severities are 1 to 7 or their names, and "Debug
// RX", "Debug TX", "Debug Control" and "OMBRA Record"; modules 0 to 48 or their names.
// flags: the 60 filter flag characters (ZeltoSettings.h). False with error naming the entry
// that is neither.
bool ApplySeverityList(std::string& flags, std::string_view list, std::string& error);
bool ApplyModuleList(std::string& flags, std::string_view list, std::string& error);
// The names the lists take, separated by commas, for the help and the error.
std::string SeverityNameList();
std::string ModuleNameList();
