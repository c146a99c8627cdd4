#pragma once

#include "logger/HeadlessLogger.h"

#include <string>

// zelto-logger --headless SAVED.LOG: the saved log's lines on standard output in the form the
// options ask for, as a live run would print them, through the run's --severities and
// --modules (lines of a level or module those lists cannot name, such as the add-in's own,
// always pass). The times are those saved. Exit status 0, or 1 when the file cannot be read or
// standard output cannot be written.
int PrintSavedLog(const std::string& path, const HeadlessOptions& options);
