#pragma once

#include <string>

// The folder that holds Corvane's data (Data/Corvane.xml and the boot loaders) when the
// settings name none: the first of the user's data folder ($XDG_DATA_HOME/corvane, by default
// ~/.local/share/corvane), the system's ($XDG_DATA_DIRS, by default /usr/local/share and
// /usr/share, each with /corvane) and the one beside the program (its prefix's
// share/corvane) that holds Data/Corvane.xml; else the folder the build was installed to.
std::string InstalledDataFolder();
