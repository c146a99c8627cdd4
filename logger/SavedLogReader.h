#pragma once

#include "LogTableModel.h"

#include <QString>

#include <vector>

// Reads a log that zelto-logger wrote (LineForms.h): the text form, with or without the time,
// or JSON lines; each line on its own, so that one file may mix them. Lines that are neither
// are counted and skipped.
struct SavedLog {
    std::vector<LogTableModel::PendingLine> lines;
    std::size_t unreadable = 0;
};

// False with error when the file cannot be read at all.
bool ReadSavedLog(const QString& path, SavedLog& log, QString& error);
