#pragma once

#include <string>
#include <vector>

// The add-ins installed with the program, in its lib/talvix/addins folder beside bin (found
// from where the program is, so that any prefix works).
std::string InstalledAddInFolder();
// A bare library name ("libzeltotrace.so") is taken from the installed folder when it is
// there; any other path stays as it is.
std::string FindAddInLibrary(const std::string& path);
// Registers for this user every library in the installed folder; what failed is named in
// problems. A fresh user then finds the installed add-ins without --register.
void RegisterInstalledAddIns(std::vector<std::string>& problems);
