#pragma once

#include "logger/AddInLibrary.h"
#include "logger/HostEventSink.h"
#include "logger/LoadedAddIn.h"

#include <memory>
#include <string>
#include <vector>

// Filters for one run, as lists of FilterLists.h; empty: as the add-in has them.
struct RunFilterLists {
    std::string severities;
    std::string modules;
};

// The host's add-ins: every registered one loaded, created and advised with one sink. The
// libraries stay loaded until the program ends.
class LoggerHost {
  public:
    // A line with the add-in object it came from, its place in AddIns().
    using SourceLineHandler = std::function<void(std::size_t source, int level,
                                                 std::string_view module, std::string_view text)>;
    explicit LoggerHost(HostEventSink::LineHandler onLine);
    explicit LoggerHost(SourceLineHandler onLine) : onLine_(std::move(onLine)) {}
    ~LoggerHost();
    LoggerHost(const LoggerHost&) = delete;
    LoggerHost& operator=(const LoggerHost&) = delete;

    // Loads what the store lists, copies objects of each (one per target: the host contract
    // allows several); what could not be loaded is named in problems.
    void LoadRegistered(std::vector<std::string>& problems, std::size_t copies = 1);
    std::vector<std::unique_ptr<LoadedAddIn>>& AddIns() { return addIns_; }
    // Calls Initialize and Connect of every add-in, as a host does at start.
    void Start();
    // Gives the add-ins with our filters extension the filters of this run (after Start,
    // before the links open). False with error when a list names something unknown.
    bool SetRunFilters(const RunFilterLists& lists, std::string& error);
    // Whether an add-in's filters in force turn every severity off: its target then sends no
    // trace lines at all.
    bool EverySeverityOff();
    // Closes the links opened through the extension and calls Disconnect, which saves the
    // add-ins' settings; then releases them.
    void Stop();

  private:
    SourceLineHandler onLine_;
    // One per object, so that a line tells where it came from; they outlive the objects.
    std::vector<std::unique_ptr<HostEventSink>> sinks_;
    std::vector<std::unique_ptr<LoadedAddIn>> addIns_;
};
