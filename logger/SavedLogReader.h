#pragma once

#include "logger/LineBatch.h"

#include <QFile>
#include <QString>

#include <cstddef>

// Reads a log that zelto-logger wrote (LineForms.h): the text form, with or without the time,
// or JSON lines; each line on its own, so that one file may mix them. Lines that are neither
// are counted and skipped. The lines come a batch at a time, so that a log of any size passes
// through little memory.
class SavedLogReader {
  public:
    static constexpr std::size_t BatchLines = 16384;

    // False with error when the file cannot be opened.
    bool Open(const QString& path, QString& error);
    // The next lines (at most maxLines) in batch, which is cleared first; false once the file
    // is read to its end, or when reading failed (Error then says why).
    bool Read(LineBatch& batch, std::size_t maxLines = BatchLines);
    std::size_t Unreadable() const { return unreadable_; }
    // Empty unless reading failed.
    QString Error() const { return error_; }

  private:
    QFile file_;
    std::size_t unreadable_ = 0;
    QString error_;
};
