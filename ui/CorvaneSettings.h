#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Corvane's settings: the user's last choices and the installation folder. Each function opens
// the settings key for its one access and closes it again; nothing is cached, and no failure
// is reported: a read gives the default, a failed write leaves the old value.

inline constexpr const char* SettingsKeyPath = "Software\\Talvix\\Corvane";

inline constexpr const char* HexFileNameValue = "HEX File Name"; // followed by 1 to 5
inline constexpr const char* PortValue = "Port";
inline constexpr const char* TypeValue = "Type";
inline constexpr const char* TypeAvailableSeqValue = "Type Available Seq";
inline constexpr const char* ManualCs0Value = "Manual CS0";
inline constexpr const char* InstallDirValue = "Install Dir";
// Device paths the user names for the port list, separated by ';': pseudo-terminals and
// adapters that enumeration does not find.
inline constexpr const char* ExtraPortsValue = "Extra Ports";

// Texts are read into a buffer of this size; a longer stored text counts as absent.
inline constexpr std::size_t kSettingTextSize = 260;
inline constexpr int kHexFileNameCount = 5;

// "HEX File Name" followed by n.
std::string HexFileNameValueName(int n);

// The text, or the empty text on any failure. Never creates the key.
std::string ReadSettingText(const std::string& valueName);
// Creates the key when it is missing.
bool WriteSettingText(const std::string& valueName, const std::string& text);
// The number, or 0 on any failure. Never creates the key.
std::uint32_t ReadManualCs0();
bool WriteManualCs0(std::uint32_t number);

// The paths of "Extra Ports", blanks dropped.
std::vector<std::string> ExtraSerialPortPaths();

// The folder under which the Data folder lies: "Install Dir", or the installed data folder when
// that value is absent or empty.
std::string InstallFolder();
