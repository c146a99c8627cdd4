/*
 * Loads the registered add-ins, starts them and shuts them down. Each loaded add-in is tied to the
 * host's one sink, and problems are collected as text for the caller, so one bad add-in does not
 * keep the others from loading.
 */
#include "LoggerHost.h"

#include "AddInRegistry.h"

LoggerHost::~LoggerHost() {
    Stop();
}

void LoggerHost::LoadRegistered(std::vector<std::string>& problems) {
    for (const RegisteredAddIn& registered : ListRegisteredAddIns(problems)) {
        AddInLibrary library;
        std::string error;
        ILoggerControl* control = nullptr;
        if (library.Load(registered.libraryPath, error))
            control = library.Create(registered.clsid, error);
        // A null control covers both a failed load and a failed creation; error holds the reason.
        if (!control) {
            problems.push_back(registered.displayName + ": " + error);
            continue;
        }
        addIns_.push_back(std::make_unique<LoadedAddIn>(control, sink_, registered.displayName));
        // Such an add-in stays in the list and can still be controlled.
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

// The link is closed before its add-in is disconnected, and both before the add-ins are destroyed.
// A second call finds an empty list, so the destructor may follow an explicit Stop.
void LoggerHost::Stop() {
    for (auto& addIn : addIns_) {
        if (addIn->Link())
            addIn->Link()->Close();
        addIn->Control().Disconnect();
    }
    addIns_.clear();
}
