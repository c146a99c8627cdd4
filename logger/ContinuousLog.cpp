/*
 * Formats a batch into one string and passes it to the file descriptor with no buffer in between.
 * fd_ is the whole state: at -1 Write does nothing and returns true, so a write error is reported
 * once and later batches are dropped until Open succeeds again.
 */
#include "logger/ContinuousLog.h"

#include "logger/LineForms.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ContinuousLog::~ContinuousLog() {
    if (fd_ >= 0)
        close(fd_);
}

bool ContinuousLog::Open(const QString& path, QString& error) {
    fd_ = open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0)
        error = QString::fromLocal8Bit(std::strerror(errno));
    return fd_ >= 0;
}

bool ContinuousLog::Write(const LineBatch& lines, QString& error) {
    if (fd_ < 0 || lines.Empty())
        return true;
    std::string batch;
    for (std::size_t i = 0; i < lines.Size(); ++i) {
        LineBatch::Line line = lines[i];
        batch += FormattedLine(LineForm::Text,
                               {line.receivedMs, line.level, line.module, line.text, {}}, true);
    }
    // write may take only part of the batch; the rest follows from where it stopped.
    for (std::size_t written = 0; written < batch.size();) {
        ssize_t n = write(fd_, batch.data() + written, batch.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 sets no errno, so EIO serves as the reason.
        if (n <= 0) {
            error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            close(fd_);
            fd_ = -1;
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}
