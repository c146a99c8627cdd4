/*
 * Keeps a histogram of lines over time in a deque of adjoining bins that begins at startMs_.
 * Adding a line extends the deque at either end, or first doubles the bin width when too many bins
 * would be needed; removing one trims empty bins off the ends, while empty bins in the middle stay
 * to keep the index arithmetic right.
 */
#include "logger/TimelineBins.h"

// The remainder takes the sign of ms, so a negative one is moved up: with a width of 100, -30
// floors to -100, not to 0.
qint64 TimelineBins::Floor(qint64 ms) const {
    qint64 rest = ms % widthMs_;
    return ms - (rest < 0 ? rest + widthMs_ : rest);
}

void TimelineBins::Add(qint64 ms, int level) {
    Entry& bin = BinFor(ms);
    ++bin.counts[static_cast<std::size_t>(Slot(level))];
    ++bin.total;
}

void TimelineBins::Remove(qint64 ms, int level) {
    if (bins_.empty() || ms < startMs_ || ms >= EndMs())
        return;
    // Lines go oldest first: the first bin, most of the time.
    Entry& bin = ms < startMs_ + widthMs_
                     ? bins_.front()
                     : bins_[static_cast<std::size_t>((ms - startMs_) / widthMs_)];
    std::uint32_t& count = bin.counts[static_cast<std::size_t>(Slot(level))];
    if (count == 0)
        return;
    --count;
    --bin.total;
    TrimEmptyEnds();
}

void TimelineBins::Clear() {
    bins_.clear();
    startMs_ = 0;
    widthMs_ = FirstWidthMs;
}

TimelineBins::Entry& TimelineBins::BinFor(qint64 ms) {
    // A histogram that ran empty keeps the width it had reached; only Clear returns to
    // FirstWidthMs.
    if (bins_.empty()) {
        startMs_ = Floor(ms);
        bins_.emplace_back();
        return bins_.back();
    }
    // Lines come in the order of time, into the last bin most of the time.
    qint64 end = EndMs();
    if (ms < end && ms >= end - widthMs_)
        return bins_.back();
    // Checked anew after each doubling, as Widen changes both start and width. From start 0 at
    // width 100, a time of 51200 would need 513 bins; at width 200 it needs 257.
    while (Floor(ms) < startMs_ ? (EndMs() - Floor(ms)) / widthMs_ > qint64(MaxBins)
                                : (Floor(ms) - startMs_) / widthMs_ + 1 > qint64(MaxBins))
        Widen();
    for (qint64 first = Floor(ms); first < startMs_; startMs_ -= widthMs_)
        bins_.emplace_front();
    auto index = static_cast<std::size_t>((ms - startMs_) / widthMs_);
    if (index >= bins_.size())
        bins_.resize(index + 1);
    return bins_[index];
}

void TimelineBins::Widen() {
    qint64 wider = widthMs_ * 2;
    qint64 rest = startMs_ % wider;
    qint64 newStart = startMs_ - (rest < 0 ? rest + wider : rest);
    std::deque<Entry> merged;
    // A first bin in the second half of a wider one has no neighbour before it.
    std::size_t place = newStart == startMs_ ? 0 : 1;
    for (const Entry& bin : bins_) {
        // With start 300 and width 100, the wider bins start at 200 and place at 1: the first bin
        // goes alone into 200 to 400, and the next opens a new one.
        if (place % 2 == 0 || merged.empty())
            merged.emplace_back();
        Entry& into = merged.back();
        for (std::size_t level = 0; level < bin.counts.size(); ++level)
            into.counts[level] += bin.counts[level];
        into.total += bin.total;
        ++place;
    }
    bins_ = std::move(merged);
    startMs_ = newStart;
    widthMs_ = wider;
}

void TimelineBins::TrimEmptyEnds() {
    while (!bins_.empty() && bins_.front().total == 0) {
        bins_.pop_front();
        startMs_ += widthMs_;
    }
    while (!bins_.empty() && bins_.back().total == 0)
        bins_.pop_back();
}
