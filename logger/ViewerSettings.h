#pragma once

#include "logger/TimeShown.h"

#include <QString>

#include <cstddef>

// zelto-logger's own settings, in ~/.config/Talvix/zelto-logger.conf, section [Viewer]: "Max
// Lines" (the most lines the window keeps) and "Log File" (where the window writes every line
// as it arrives; empty: nowhere) and "Time Column" (what the time column shows, TimeShown.h;
// the View menu sets it) and "Highlights" (the highlight rules as JSON, HighlightRules.h). The
// command line's --max-lines, --log-file and --highlights win over them.
struct ViewerSettings {
    std::size_t maxLines;
    QString logFile;
    TimeShown timeShown = TimeShown::Received;
    QByteArray highlights;
};

ViewerSettings LoadViewerSettings();
void SaveTimeShown(TimeShown mode);
void SaveHighlights(const QByteArray& json);
