#include "LoggerHost.h"

#include "AddInRegistry.h"
#include "FilterLists.h"
#include "InstalledAddIns.h"
#include "ZeltoSettings.h"

namespace {

std::string FilterFlagsOf(LoadedAddIn& addIn) {
    BSTR flags = nullptr;
    return SUCCEEDED(addIn.Filters()->GetFilterFlags(&flags)) ? TakeString(flags) : std::string();
}

} // namespace

LoggerHost::~LoggerHost() {
    Stop();
}

void LoggerHost::LoadRegistered(std::vector<std::string>& problems) {
    std::vector<RegisteredAddIn> addIns = ListRegisteredAddIns(problems);
    if (addIns.empty() && problems.empty()) {
        RegisterInstalledAddIns(problems);
        addIns = ListRegisteredAddIns(problems);
    }
    for (const RegisteredAddIn& registered : addIns) {
        AddInLibrary library;
        std::string error;
        ILoggerControl* control = nullptr;
        if (library.Load(registered.libraryPath, error))
            control = library.Create(registered.clsid, error);
        if (!control) {
            problems.push_back(registered.displayName + ": " + error);
            continue;
        }
        addIns_.push_back(std::make_unique<LoadedAddIn>(control, sink_, registered.displayName));
        if (!addIns_.back()->Advised())
            problems.push_back(registered.displayName + ": its events cannot be received");
    }
}

void LoggerHost::Start() {
    for (auto& addIn : addIns_) {
        addIn->Control().Initialize();
        addIn->Control().Connect(0);
    }
}

bool LoggerHost::SetRunFilters(const RunFilterLists& lists, std::string& error) {
    if (lists.severities.empty() && lists.modules.empty())
        return true;
    for (auto& addIn : addIns_) {
        if (!addIn->Filters())
            continue;
        std::string flags = FilterFlagsOf(*addIn);
        if (flags.size() != FilterFlagCount) {
            error = addIn->DisplayName() + ": its filters cannot be read";
            return false;
        }
        if (!lists.severities.empty() && !ApplySeverityList(flags, lists.severities, error)) {
            error = "--severities: " + error;
            return false;
        }
        if (!lists.modules.empty() && !ApplyModuleList(flags, lists.modules, error)) {
            error = "--modules: " + error;
            return false;
        }
        if (FAILED(addIn->Filters()->SetRunFilterFlags(flags.c_str()))) {
            error = addIn->DisplayName() + ": the filters were refused";
            return false;
        }
    }
    return true;
}

bool LoggerHost::EverySeverityOff() {
    for (auto& addIn : addIns_) {
        if (!addIn->Filters())
            continue;
        std::string flags = FilterFlagsOf(*addIn);
        if (flags.size() == FilterFlagCount &&
            flags.find('1', ModuleFlagCount) == std::string::npos)
            return true;
    }
    return false;
}

void LoggerHost::Stop() {
    for (auto& addIn : addIns_) {
        if (addIn->Link())
            addIn->Link()->Close();
        addIn->Control().Disconnect();
    }
    addIns_.clear();
}
