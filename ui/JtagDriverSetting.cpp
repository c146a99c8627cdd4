#include "ui/JtagDriverSetting.h"

#include "ui/CorvaneSettings.h"

#include <cstdlib>

std::string ChosenJtagDriver(const std::string& commandLine) {
    if (!commandLine.empty())
        return commandLine;
    const char* variable = std::getenv(JtagDriverVariable);
    // A variable set to nothing counts as unset, so the setting still applies.
    if (variable && *variable)
        return variable;
    return ReadSettingText(JtagDriverValue);
}

std::string ChosenJtagCable(const std::string& commandLine) {
    return commandLine.empty() ? ReadSettingText(JtagCableValue) : commandLine;
}
