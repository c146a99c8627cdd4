/*
 * Hands lines over through a batch being filled and an older full one, swapped under one mutex.
 */
#include "logger/PendingLines.h"

#include <QDateTime>

#include <utility>

void PendingLines::Add(int level, std::string_view module, std::string_view text) {
    if (refused_.load())
        return;
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::lock_guard lock(mutex_);
    lines_.Add(now, level, module, text);
    if (lines_.Size() < limit_.load())
        return;
    // With a limit of 1000, the 1000th newer line makes its batch the older one; whatever still
    // waited there is counted and discarded.
    dropped_ += older_.Size();
    older_.Clear();
    std::swap(older_, lines_);
}

LineBatch PendingLines::Take() {
    std::lock_guard lock(mutex_);
    if (!older_.Empty())
        return std::exchange(older_, {});
    return std::exchange(lines_, std::exchange(spare_, {}));
}

void PendingLines::GiveBack(LineBatch batch) {
    if (batch.Room() > KeptRoom)
        return;
    batch.Clear();
    std::lock_guard lock(mutex_);
    spare_ = std::move(batch);
}
