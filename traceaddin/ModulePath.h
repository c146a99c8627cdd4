#pragma once

#include <string>

// The absolute path of the shared library (or program) that holds this code.
std::string ZeltoModulePath();
// Its file name without extension ("libzeltotrace"): the name of the add-in's settings store
// and of its profile file.
std::string ZeltoModuleStem();
