/*
 * Loads the registered trace add-ins, passes their events to one handler and drives them from
 * start to stop. LoadRegistered pairs each add-in with a sink that tags its lines with the
 * add-in's place in addIns_. SetRunFilters and EverySeverityOff work on the add-ins' flag strings,
 * and Start and Stop go over whatever has been loaded.
 */
#include "logger/LoggerHost.h"

#include "logger/AddInRegistry.h"
#include "logger/FilterLists.h"
#include "logger/InstalledAddIns.h"
#include "traceaddin/ZeltoSettings.h"

namespace {

// A failed read gives an empty string, which callers catch by checking the length.
std::string FilterFlagsOf(LoadedAddIn& addIn) {
    BSTR flags = nullptr;
    return SUCCEEDED(addIn.Filters()->GetFilterFlags(&flags)) ? TakeString(flags) : std::string();
}

} // namespace

LoggerHost::LoggerHost(HostEventSink::LineHandler onLine)
    : onLine_(
          [onLine = std::move(onLine)](std::size_t, int level, std::string_view module,
                                       std::string_view text) { onLine(level, module, text); }) {}

LoggerHost::~LoggerHost() {
    Stop();
}

void LoggerHost::LoadRegistered(std::vector<std::string>& problems, std::size_t copies) {
    std::vector<RegisteredAddIn> addIns = ListRegisteredAddIns(problems);
    // Registration is tried only when nothing was listed and problems is empty, so entries the
    // caller already had in it prevent it too.
    if (addIns.empty() && problems.empty()) {
        RegisterInstalledAddIns(problems);
        addIns = ListRegisteredAddIns(problems);
    }
    for (const RegisteredAddIn& registered : addIns)
        for (std::size_t copy = 0; copy < copies; ++copy) {
            AddInLibrary library;
            std::string error;
            ILoggerControl* control = nullptr;
            if (library.Load(registered.libraryPath, error))
                control = library.Create(registered.clsid, error);
            if (!control) {
                problems.push_back(registered.displayName + ": " + error);
                // Further copies of this add-in are not tried; the next add-in is.
                break;
            }
            std::size_t source = addIns_.size();
            // Each sink is held by pointer, so its address stays the same while the vector grows
            // and the add-in refers to it. It also captures this, so the host must stay where it
            // is.
            sinks_.push_back(std::make_unique<HostEventSink>(
                [this, source](int level, std::string_view module, std::string_view text) {
                    onLine_(source, level, module, text);
                }));
            addIns_.push_back(
                std::make_unique<LoadedAddIn>(control, *sinks_.back(), registered.displayName));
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
    // Without lists the add-ins keep the flags they have.
    if (lists.severities.empty() && lists.modules.empty())
        return true;
    for (auto& addIn : addIns_) {
        if (!addIn->Filters())
            continue;
        // The flags are read, edited and written back whole, so a list left empty changes nothing
        // of its part. A failure stops at that add-in, and those before it keep their new flags.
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
        // Module flags come first, so the search starts after them. One add-in with no severity on
        // is enough for true; unreadable flags do not count as off.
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
    // With the list emptied, a second Stop, such as the destructor's, does nothing. The sinks stay
    // until the host goes.
    addIns_.clear();
}
