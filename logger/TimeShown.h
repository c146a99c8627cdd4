#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What the time column shows: the time received, or the time since the first line kept, since
// the reference line the user set, or since the line shown before it (after filtering).
enum class TimeShown { Received, SinceFirst, SinceReference, SincePrevious };

// The names the setting and --time-format use: received, first, reference, previous.
QString TimeShownName(TimeShown mode);
std::optional<TimeShown> TimeShownNamed(const QString& name);

// A difference of times as "+S.mmm" or "-S.mmm" (seconds, milliseconds), with minutes and
// hours in front once it is that long: "+1:02:03.250".
QString DeltaText(std::int64_t ms);

// The deltas of lines that come one after the other, since the first or since the one before
// (TimeShown::SinceFirst or SincePrevious); the first line's is 0.
class LineDeltas {
  public:
    explicit LineDeltas(TimeShown mode) : mode_(mode) {}
    std::int64_t Next(std::int64_t receivedMs);

  private:
    TimeShown mode_;
    std::optional<std::int64_t> first_;
    std::int64_t previous_ = 0;
};
