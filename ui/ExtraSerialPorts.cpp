/*
 * Turns the ';'-separated setting into port entries that carry only a trimmed path; a setting that
 * cannot be read gives an empty list.
 */
#include "ExtraSerialPorts.h"

#include "CorvaneSettings.h"

#include <QString>
#include <QStringList>

std::vector<SerialPortEntry> ExtraSerialPorts() {
    std::vector<SerialPortEntry> ports;
    const QString paths = QString::fromStdString(ReadSettingText(ExtraPortsValue));
    for (const QString& path : paths.split(';', Qt::SkipEmptyParts)) {
        QString trimmed = path.trimmed();
        if (!trimmed.isEmpty())
            ports.push_back({trimmed.toStdString(), {}});
    }
    return ports;
}
