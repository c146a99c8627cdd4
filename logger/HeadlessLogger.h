#pragma once

#include "logger/LineForms.h"
#include "logger/LoggerHost.h"
#include "logger/TimeShown.h"

#include <string>
#include <vector>

struct HeadlessOptions {
    // One add-in object per target; none: one with the add-in's saved remote name.
    std::vector<std::string> remotes;
    int seconds = 0; // 0: until SIGINT or SIGTERM
    LineForm form = LineForm::Text;
    bool timestamps = false;
    TimeShown time = TimeShown::Received; // with timestamps, in the text form
    RunFilterLists filters;
    std::string logFile; // also appended to in the text form with the time; empty: none
};

// Prints one line per AddLog to standard output (LineForms.h) until the time is up or the program
// is asked to stop. The exit status: 0, or 1 when no add-in could be loaded, an add-in refused the
// run's filters or a trace link could not be opened (with Auto Reconnect on, a link waits for
// its target instead).
int RunHeadless(const HeadlessOptions& options);
