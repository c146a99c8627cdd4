#pragma once

#include <string>
#include <string_view>

// The script's file name without its folder and without its extension.
std::string ScriptStem(std::string_view path);
