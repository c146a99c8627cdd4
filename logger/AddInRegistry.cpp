/*
 * Finds the registered add-ins by joining two settings stores, and registers or unregisters a
 * library by running its own exports. Listing goes from each ProgID under AddIns to its class id
 * text, and from that text to the library path, without loading the library. RegisterAddInLibrary
 * does load it, and writes no settings itself.
 */
#include "logger/AddInRegistry.h"

#include "logger/AddInLibrary.h"

#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

// A class key's own value is read from an entry below it: X/CLSID becomes X/CLSID/Default.
QString Default(const std::string& key) {
    return QString::fromStdString(key + "/Default");
}

} // namespace

std::optional<GUID> ParseGuid(const std::string& text) {
    GUID guid{};
    unsigned parts[11] = {};
    int used = 0;
    // The count of 11 is reached before the closing brace is compared, so %n tells whether it was
    // there: used stays 0 without it, and is 38 when the whole text was consumed.
    if (text.size() != 38 ||
        std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &parts[0], &parts[1],
                    &parts[2], &parts[3], &parts[4], &parts[5], &parts[6], &parts[7], &parts[8],
                    &parts[9], &parts[10], &used) != 11 ||
        used != 38)
        return std::nullopt;
    guid.Data1 = parts[0];
    guid.Data2 = static_cast<std::uint16_t>(parts[1]);
    guid.Data3 = static_cast<std::uint16_t>(parts[2]);
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<std::uint8_t>(parts[3 + i]);
    return guid;
}

std::vector<RegisteredAddIn> ListRegisteredAddIns(std::vector<std::string>& problems) {
    QSettings logger("Talvix", "Logger");
    QSettings classes("Talvix", "Classes");
    logger.beginGroup("AddIns");
    std::vector<RegisteredAddIn> found;
    for (const QString& progId : logger.childGroups()) {
        RegisteredAddIn addIn;
        addIn.progId = progId.toStdString();
        addIn.displayName = logger.value(progId + "/DisplayName", progId).toString().toStdString();
        std::string clsidText =
            classes.value(Default(addIn.progId + "/CLSID")).toString().toStdString();
        std::optional<GUID> clsid = ParseGuid(clsidText);
        // The lookup takes the class id text as it was stored, so its spelling has to match the
        // key under CLSID.
        addIn.libraryPath = classes.value(Default("CLSID/" + clsidText + "/InprocServer32"))
                                .toString()
                                .toStdString();
        if (!clsid || addIn.libraryPath.empty()) {
            problems.push_back("the add-in " + addIn.progId +
                               " is listed, but its class is not registered");
            continue;
        }
        addIn.clsid = *clsid;
        found.push_back(addIn);
    }
    return found;
}

bool RegisterAddInLibrary(const std::string& path, bool unregister, std::string& error) {
    AddInLibrary library;
    if (!library.Load(path, error))
        return false;
    HRESULT result = unregister ? library.Unregister() : library.Register();
    // FAILED is true for negative results only, so S_FALSE counts as success.
    if (FAILED(result)) {
        error = std::string(unregister ? "DllUnregisterServer" : "DllRegisterServer") + " of " +
                path + " failed with " + HresultText(result);
        return false;
    }
    return true;
}
