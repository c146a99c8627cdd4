/*
 * Reads and writes the window's persistent settings through QSettings. Each function opens the
 * same per-user native store for itself, so loading and saving share nothing but the store and the
 * key names.
 */
#include "logger/ViewerSettings.h"

#include "logger/LogLineStore.h"

#include <QSettings>

namespace {

constexpr const char* TimeColumnKey = "Viewer/Time Column";
constexpr const char* HighlightsKey = "Viewer/Highlights";

} // namespace

ViewerSettings LoadViewerSettings() {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Talvix", "zelto-logger");
    bool number = false;
    // A missing or non-numeric entry leaves number false. A stored 0 converts well and has to be
    // refused separately below, or the window would keep no lines.
    qulonglong maxLines = store.value("Viewer/Max Lines").toULongLong(&number);
    return {number && maxLines > 0 ? static_cast<std::size_t>(maxLines)
                                   : LogLineStore::DefaultMaxLines,
            store.value("Viewer/Log File").toString(),
            TimeShownNamed(store.value(TimeColumnKey).toString()).value_or(TimeShown::Received),
            store.value(HighlightsKey).toByteArray()};
}

void SaveHighlights(const QByteArray& json) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Talvix", "zelto-logger");
    store.setValue(HighlightsKey, json);
}

void SaveTimeShown(TimeShown mode) {
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Talvix", "zelto-logger");
    store.setValue(TimeColumnKey, TimeShownName(mode));
}
