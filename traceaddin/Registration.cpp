/*
 * Writes and removes the entries that describe the add-in: ProgIDs, class, type library and
 * interfaces in one settings store, the add-in entry in another. Values sit under slash-separated
 * keys, with GuidText supplying the braced GUIDs. Both entry points finish the class store and
 * check its status before they touch the add-in entry, so a failure there leaves that entry as it
 * was.
 */
#include "traceaddin/Registration.h"

#include <QByteArray>
#include <QSettings>

#include <cstdio>

namespace {

// A key's own value: the "(Default)" value of the key.
constexpr const char* DefaultValue = "Default";
constexpr const char* ClassDescription = "LoggerControl Class";
constexpr const char* TypeLibraryDescription = "ZeltoTrace 1.0 Type Library";
constexpr const char* TypeLibraryVersion = "1.0";
constexpr const char* AddInName = "ZeltoTrace";

// Key("TypeLib/x") gives "TypeLib/x/Default", so a key can hold its own value beside its subkeys.
QString Key(const std::string& path) {
    return QString::fromStdString(path + "/" + DefaultValue);
}

// Both ProgIDs lead to the same CLSID; CurVer takes the version-independent one on to the
// versioned one.
void WriteProgIds(QSettings& classes, const std::string& clsid) {
    const std::string progId = ProgID_LoggerControl;
    const std::string independent = VersionIndependentProgID_LoggerControl;
    classes.setValue(Key(progId), ClassDescription);
    classes.setValue(Key(progId + "/CLSID"), QString::fromStdString(clsid));
    classes.setValue(Key(independent), ClassDescription);
    classes.setValue(Key(independent + "/CLSID"), QString::fromStdString(clsid));
    classes.setValue(Key(independent + "/CurVer"), ProgID_LoggerControl);
}

void WriteClass(QSettings& classes, const std::string& clsid, const std::string& modulePath) {
    const std::string key = "CLSID/" + clsid;
    // Removing a QSettings key takes its subkeys along, so nothing from an earlier registration
    // remains under this class.
    classes.remove(QString::fromStdString(key));
    classes.setValue(Key(key), ClassDescription);
    classes.setValue(Key(key + "/ProgID"), ProgID_LoggerControl);
    classes.setValue(Key(key + "/VersionIndependentProgID"),
                     VersionIndependentProgID_LoggerControl);
    classes.setValue(Key(key + "/Programmable"), "");
    classes.setValue(Key(key + "/InprocServer32"), QString::fromStdString(modulePath));
    // ThreadingModel is a named value, so its path is given without the Default suffix that Key
    // would add.
    classes.setValue(QString::fromStdString(key + "/InprocServer32/ThreadingModel"), "Apartment");
    classes.setValue(Key(key + "/TypeLib"), QString::fromStdString(GuidText(LIBID_ZeltoTraceLib)));
}

void WriteTypeLibrary(QSettings& classes, const std::string& modulePath) {
    const std::string libid = GuidText(LIBID_ZeltoTraceLib);
    const std::string version = "TypeLib/" + libid + "/" + TypeLibraryVersion;
    classes.setValue(Key(version), TypeLibraryDescription);
    classes.setValue(Key(version + "/0/linux"), QString::fromStdString(modulePath));
    for (auto [iid, name] : {std::pair{IID_ILoggerControl, "ILoggerControl"},
                             std::pair{DIID__ILoggerControlEvents, "_ILoggerControlEvents"}}) {
        const std::string key = "Interface/" + GuidText(iid);
        classes.setValue(Key(key), name);
        classes.setValue(Key(key + "/TypeLib"), QString::fromStdString(libid));
    }
}

QString AddInKey() {
    return QString(AddInsGroup) + "/" + ProgID_LoggerControl;
}

void WriteAddIn() {
    QSettings logger("Talvix", LoggerStoreName);
    logger.beginGroup(AddInKey());
    logger.setValue("DisplayName", AddInName);
    bool readable = false;
    int ports = logger.value("NumOfPorts").toInt(&readable);
    // A missing or non-numeric count makes toInt clear readable. A positive count is kept along
    // with its PortsActive, so registering again preserves the port settings; otherwise one port
    // is set up, with a single byte of 1.
    if (!readable || ports <= 0) {
        logger.setValue("NumOfPorts", 1);
        logger.setValue("PortsActive", QByteArray(1, '\x01'));
    }
}

} // namespace

std::string GuidText(const GUID& g) {
    // Two braces, 32 hex digits and four hyphens make 38 characters, plus the NUL.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

HRESULT RegisterLoggerControl(const std::string& modulePath) {
    const std::string clsid = GuidText(CLSID_LoggerControl);
    QSettings classes("Talvix", ClassesStoreName);
    WriteProgIds(classes, clsid);
    WriteClass(classes, clsid, modulePath);
    WriteTypeLibrary(classes, modulePath);
    // setValue may leave changes in memory; sync writes them out, so that status can report a
    // failed write.
    classes.sync();
    if (classes.status() != QSettings::NoError)
        return SELFREG_E_CLASS;
    WriteAddIn();
    return S_OK;
}

HRESULT UnregisterLoggerControl() {
    QSettings classes("Talvix", ClassesStoreName);
    // Each remove takes the whole subtree, for example the type library with its version and
    // platform entries.
    for (const std::string& key :
         {std::string(ProgID_LoggerControl), std::string(VersionIndependentProgID_LoggerControl),
          "CLSID/" + GuidText(CLSID_LoggerControl), "TypeLib/" + GuidText(LIBID_ZeltoTraceLib),
          "Interface/" + GuidText(IID_ILoggerControl),
          "Interface/" + GuidText(DIID__ILoggerControlEvents)})
        classes.remove(QString::fromStdString(key));
    classes.sync();
    if (classes.status() != QSettings::NoError)
        return SELFREG_E_CLASS;
    QSettings logger("Talvix", LoggerStoreName);
    logger.remove(AddInKey());
    return S_OK;
}
