#pragma once

#include <cstdio>
#include <optional>

// What a dialog program says about itself before any window exists.
struct DialogProgramInfo {
    const char* command;            // corvane
    const char* versionText;        // Corvane Version 1.7.0.1
    const char* description;        // what the window is for, one or more lines
    const char* terminalCommand;    // the program that does the same from a terminal, or null
    const char* operands = nullptr; // what may follow in the usage line ([SCRIPT.bts]), or null
};

// Whether a window can open: a display is set, or a platform is chosen by QT_QPA_PLATFORM or
// -platform (taken as given).
bool WindowCanOpen(int argc, char** argv);

// Answers --help and --version on out, and refuses to start without a display (one line on
// err) instead of letting the toolkit abort. Returns the exit status when the program is to end
// here; nothing when it may open its window. A platform chosen by QT_QPA_PLATFORM or -platform
// is taken as given.
std::optional<int> HandleDialogProgramStart(int argc, char** argv, const DialogProgramInfo& info,
                                            std::FILE* out, std::FILE* err);
