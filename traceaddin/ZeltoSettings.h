#pragma once

#include <string>

// FilterFlags: 49 module flags, then the 11 severity and extra flags (severities 1 to 7,
// Debug RX, Debug TX, Debug Control, OMBRA Record); each the character '1' or '0'.
inline constexpr int ModuleFlagCount = 49;
inline constexpr int SeverityFlagCount = 11;
inline constexpr int FilterFlagCount = ModuleFlagCount + SeverityFlagCount;
using FilterFlags = std::string;

// The add-in's persisted settings, section "Zelto IP".
struct ZeltoSettings {
    std::string remoteName = "127.0.0.1";
    FilterFlags filterFlags =
        std::string(ModuleFlagCount, '1') + std::string(SeverityFlagCount, '0');
    bool autoReconnect = false;
};

// The two parts of a FilterFlags text of 60 characters.
std::string ModuleFlags(const FilterFlags& flags);
std::string SeverityFlags(const FilterFlags& flags);

// The flags of a stored text: its first count characters, '1' for '1' and '0' for anything
// else, and uncovered for the flags a shorter text does not reach.
std::string StoredFlags(const std::string& stored, int count, char uncovered);

// The settings live in the per-user store ~/.config/Talvix/<storeName>.conf, storeName being
// the add-in library's file name without its extension. Missing values take their defaults;
// flags a stored value is too short to cover are '1' for modules (every module is reported
// until the user turns one off) and '0' for severities, as the defaults have them.
ZeltoSettings LoadZeltoSettings(const std::string& storeName);
// The file the settings live in, for messages ($XDG_CONFIG_HOME moves it).
std::string ZeltoSettingsFile(const std::string& storeName);
// False when the store could not be written.
bool SaveZeltoSettings(const std::string& storeName, const ZeltoSettings& settings);
