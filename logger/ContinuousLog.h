#pragma once

#include "logger/LineBatch.h"

#include <QString>

#include <vector>

// The lines written to a file as they arrive, in the text form with the time (LineForms.h),
// appended to what the file holds. Each batch goes to the file at once, so that another
// program (tail -f, lnav) sees it.
class ContinuousLog {
  public:
    ContinuousLog() = default;
    ~ContinuousLog();
    ContinuousLog(const ContinuousLog&) = delete;
    ContinuousLog& operator=(const ContinuousLog&) = delete;

    // False with error when path cannot be opened for appending.
    bool Open(const QString& path, QString& error);
    // False with error once a write failed; the log is closed then.
    bool Write(const LineBatch& lines, QString& error);

  private:
    int fd_ = -1;
};
