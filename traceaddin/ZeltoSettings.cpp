/*
 * Loads and saves the add-in's settings through QSettings, converting between the single flag text
 * in memory and the two stored tables. Loading normalises each table with StoredFlags and joins
 * them, modules first; saving splits them again with ModuleFlags and SeverityFlags, which pad or
 * cut to full width.
 */
#include "traceaddin/ZeltoSettings.h"

#include <QSettings>

namespace {

constexpr const char* Section = "Zelto IP";
constexpr const char* PeerNameValue = "Peer Name";
constexpr const char* SeverityTableValue = "Severity Table";
constexpr const char* ModuleTableValue = "Module Table";
constexpr const char* ReconnectValue = "Reconnect";

constexpr const char* DefaultSeverityTable = "000000000000";
// Shorter than the 49 module flags; StoredFlags fills the rest with '1' on loading.
constexpr const char* DefaultModuleTable = "1111111111111111111111111111111111";

} // namespace

// For example, "1x0" with count 5 and uncovered '1' gives "10011".
std::string StoredFlags(const std::string& stored, int count, char uncovered) {
    std::string flags = stored.substr(0, static_cast<std::size_t>(count));
    for (char& flag : flags)
        flag = flag == '1' ? '1' : '0';
    flags.resize(static_cast<std::size_t>(count), uncovered);
    return flags;
}

std::string ModuleFlags(const FilterFlags& flags) {
    std::string part = flags.substr(0, ModuleFlagCount);
    part.resize(ModuleFlagCount, '0');
    return part;
}

std::string SeverityFlags(const FilterFlags& flags) {
    // The size check keeps substr from throwing std::out_of_range on a text shorter than 49
    // characters; such a text yields eleven '0'.
    std::string part = flags.size() > ModuleFlagCount ? flags.substr(ModuleFlagCount) : "";
    part.resize(SeverityFlagCount, '0');
    return part;
}

ZeltoSettings LoadZeltoSettings(const std::string& storeName) {
    QSettings store("Talvix", QString::fromStdString(storeName));
    store.beginGroup(Section);
    ZeltoSettings settings;
    settings.remoteName = store.value(PeerNameValue, "127.0.0.1").toString().toStdString();
    QString modules = store.value(ModuleTableValue, DefaultModuleTable).toString();
    QString severities = store.value(SeverityTableValue, DefaultSeverityTable).toString();
    settings.filterFlags = StoredFlags(modules.toStdString(), ModuleFlagCount, '1') +
                           StoredFlags(severities.toStdString(), SeverityFlagCount, '0');
    // Any nonzero number turns reconnecting on; a value that is not a number converts to 0, which
    // is off.
    settings.autoReconnect = store.value(ReconnectValue, 0).toInt() != 0;
    return settings;
}

std::string ZeltoSettingsFile(const std::string& storeName) {
    return QSettings("Talvix", QString::fromStdString(storeName)).fileName().toStdString();
}

bool SaveZeltoSettings(const std::string& storeName, const ZeltoSettings& settings) {
    QSettings store("Talvix", QString::fromStdString(storeName));
    store.beginGroup(Section);
    store.setValue(PeerNameValue, QString::fromStdString(settings.remoteName));
    store.setValue(SeverityTableValue, QString::fromStdString(SeverityFlags(settings.filterFlags)));
    store.setValue(ModuleTableValue, QString::fromStdString(ModuleFlags(settings.filterFlags)));
    store.setValue(ReconnectValue, settings.autoReconnect ? 1 : 0);
    store.endGroup();
    // Writing now, rather than in the destructor, lets the status below include the outcome of the
    // write.
    store.sync();
    return store.status() == QSettings::NoError;
}
