/*
 * Names the time modes, formats differences in milliseconds and computes them from line to line.
 */
#include "logger/TimeShown.h"

#include <array>
#include <cstdlib>

namespace {

// Indexed by the enum's value, so the order must stay that of TimeShown.
constexpr std::array<const char*, 4> Names = {"received", "first", "reference", "previous"};

} // namespace

QString TimeShownName(TimeShown mode) {
    return Names[static_cast<std::size_t>(mode)];
}

std::optional<TimeShown> TimeShownNamed(const QString& name) {
    for (std::size_t i = 0; i < Names.size(); ++i)
        if (name == Names[i])
            return static_cast<TimeShown>(i);
    return std::nullopt;
}

QString DeltaText(std::int64_t ms) {
    // The sign is taken off first, because dividing -500 by 1000 gives 0 and would lose it: -500
    // becomes "-0.500", and 65250 becomes "+1:05.250".
    char sign = ms < 0 ? '-' : '+';
    std::uint64_t magnitude = static_cast<std::uint64_t>(ms < 0 ? -ms : ms);
    std::uint64_t seconds = magnitude / 1000;
    auto millis = static_cast<unsigned>(magnitude % 1000);
    if (seconds < 60)
        return QString::asprintf("%c%u.%03u", sign, static_cast<unsigned>(seconds), millis);
    if (seconds < 3600)
        return QString::asprintf("%c%u:%02u.%03u", sign, static_cast<unsigned>(seconds / 60),
                                 static_cast<unsigned>(seconds % 60), millis);
    return QString::asprintf(
        "%c%llu:%02u:%02u.%03u", sign, static_cast<unsigned long long>(seconds / 3600),
        static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60), millis);
}

std::int64_t LineDeltas::Next(std::int64_t receivedMs) {
    // The first time seeds both starting points. Times 1000, 1400, 1500 give 0, 400, 500 since the
    // first, or 0, 400, 100 since the previous.
    if (!first_)
        first_ = previous_ = receivedMs;
    std::int64_t since = mode_ == TimeShown::SinceFirst ? *first_ : previous_;
    previous_ = receivedMs;
    return receivedMs - since;
}
