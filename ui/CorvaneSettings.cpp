#include "ui/CorvaneSettings.h"

#include "ui/CRegistryKey.h"
#include "ui/InstalledDataFolder.h"

#include <QString>
#include <QStringList>

#include <array>

std::string HexFileNameValueName(int n) {
    return HexFileNameValue + std::to_string(n);
}

std::string ReadSettingText(const std::string& valueName) {
    std::array<char, kSettingTextSize> buffer{};
    CRegistryKey key(SettingsKeyPath, false);
    return key.ReadString(valueName, buffer) ? std::string(buffer.data()) : std::string();
}

bool WriteSettingText(const std::string& valueName, const std::string& text) {
    CRegistryKey key(SettingsKeyPath, true);
    return key.WriteString(valueName, text);
}

std::uint32_t ReadManualCs0() {
    std::uint32_t number = 0;
    CRegistryKey key(SettingsKeyPath, false);
    return key.ReadInteger(ManualCs0Value, number) ? number : 0;
}

bool WriteManualCs0(std::uint32_t number) {
    CRegistryKey key(SettingsKeyPath, true);
    return key.WriteManualCs0(number);
}

std::string InstallFolder() {
    std::string folder = ReadSettingText(InstallDirValue);
    return folder.empty() ? InstalledDataFolder() : folder;
}

std::vector<std::string> ExtraSerialPortPaths() {
    std::vector<std::string> paths;
    const QString text = QString::fromStdString(ReadSettingText(ExtraPortsValue));
    for (const QString& path : text.split(';', Qt::SkipEmptyParts)) {
        // SkipEmptyParts drops only parts of no length, so a part made of blanks needs this test:
        // "/dev/pts/3; ;" gives one path.
        if (!path.trimmed().isEmpty())
            paths.push_back(path.trimmed().toStdString());
    }
    return paths;
}
