#pragma once

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <deque>

// The stored lines per interval of their receive time, by level: kept up as each line is
// stored and dropped, so that drawing the timeline looks at a few hundred bins, never at the
// millions of lines. When the times would need more than MaxBins bins, the bins become twice
// as wide (neighbours added together); bins start at whole multiples of their width, so a line
// is found in the same bin when it is dropped as when it was stored.
class TimelineBins {
  public:
    static constexpr std::size_t MaxBins = 512;
    static constexpr qint64 FirstWidthMs = 100;
    // Levels 0 to Levels - 1 (the host's own lines the last); other levels count as the last.
    static constexpr int Levels = 12;
    using Counts = std::array<std::uint32_t, Levels>;

    void Add(qint64 ms, int level);
    void Remove(qint64 ms, int level);
    void Clear();

    bool Empty() const { return bins_.empty(); }
    std::size_t Count() const { return bins_.size(); }
    qint64 StartMs() const { return startMs_; }
    qint64 WidthMs() const { return widthMs_; }
    qint64 EndMs() const { return startMs_ + static_cast<qint64>(bins_.size()) * widthMs_; }
    const Counts& Bin(std::size_t index) const { return bins_[index].counts; }
    std::uint32_t Total(std::size_t index) const { return bins_[index].total; }

  private:
    struct Entry {
        Counts counts{};
        std::uint32_t total = 0;
    };
    static int Slot(int level) { return level >= 0 && level < Levels ? level : Levels - 1; }
    qint64 Floor(qint64 ms) const;
    // The bin for ms, made (and the bins widened) if need be.
    Entry& BinFor(qint64 ms);
    void Widen();
    void TrimEmptyEnds();

    std::deque<Entry> bins_;
    qint64 startMs_ = 0;
    qint64 widthMs_ = FirstWidthMs;
};
