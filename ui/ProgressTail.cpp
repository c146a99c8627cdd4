/*
 * Lays out a progress bar and its figures within a given width. The figures are first built as
 * texts with a rank; while they leave too little room for the shortest bar, the lowest ranked is
 * dropped and the layout tried again. The bar then takes all the room left.
 */
#include "ui/ProgressTail.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr std::size_t kMinBarWidth = 10;
constexpr double kKilo = 1024;
constexpr double kMega = kKilo * 1024;

// Text beyond 63 characters is cut off, which suits the short figures built here.
std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

std::string BytesDone(const ByteProgress& bytes) {
    // The total chooses the unit for both numbers, so that it does not change while the bytes done
    // grow.
    bool mega = static_cast<double>(bytes.total) >= kMega;
    double unit = mega ? kMega : kKilo;
    return Format("%.1f/%.1f %s", static_cast<double>(bytes.done) / unit,
                  static_cast<double>(bytes.total) / unit, mega ? "MB" : "KB");
}

std::string Rate(double bytesPerSecond) {
    return bytesPerSecond >= kMega ? Format("%.1f MB/s", bytesPerSecond / kMega)
                                   : Format("%.1f KB/s", bytesPerSecond / kKilo);
}

// Needs a rate above 0 and no more bytes done than the total, which Figures checks first. Rounded
// up, so 0:00 shows only when nothing is left; 3725 seconds give 1:02:05.
std::string TimeLeft(const ByteProgress& bytes) {
    auto seconds = static_cast<long>(
        std::ceil(static_cast<double>(bytes.total - bytes.done) / bytes.bytesPerSecond));
    return seconds >= 3600
               ? Format("%ld:%02ld:%02ld left", seconds / 3600, seconds / 60 % 60, seconds % 60)
               : Format("%ld:%02ld left", seconds / 60, seconds % 60);
}

struct Figure {
    std::string text;
    int keep; // the figure with the lowest is given up first when room is short
};

std::vector<Figure> Figures(int percent, bool lineShowsPercent,
                            const std::optional<ByteProgress>& bytes) {
    std::vector<Figure> figures;
    if (!lineShowsPercent)
        figures.push_back({std::to_string(percent) + "%", 4});
    if (bytes && bytes->total > 0 && bytes->done <= bytes->total) {
        figures.push_back({BytesDone(*bytes), 3});
        if (bytes->bytesPerSecond > 0) {
            figures.push_back({Rate(bytes->bytesPerSecond), 1});
            figures.push_back({TimeLeft(*bytes), 2});
        }
    }
    return figures;
}

} // namespace

std::string ProgressTail(int percent, bool lineShowsPercent,
                         const std::optional<ByteProgress>& bytes, std::size_t room) {
    constexpr std::size_t kFrame = 4; // "  [" and "]"
    std::vector<Figure> figures = Figures(percent, lineShowsPercent, bytes);
    for (;;) {
        std::string text;
        for (const Figure& figure : figures)
            text += "  " + figure.text;
        if (room >= kFrame + kMinBarWidth + text.size()) {
            std::size_t width = room - kFrame - text.size();
            // The percentage must be 0 to 100, or the unfilled width would wrap around. With room
            // for 40 and only "  50%" beside it, the bar is 31 wide and 15 of it are filled.
            auto filled = static_cast<std::size_t>(percent) * width / 100;
            return "  [" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + text;
        }
        if (figures.empty())
            return {};
        figures.erase(
            std::min_element(figures.begin(), figures.end(),
                             [](const Figure& a, const Figure& b) { return a.keep < b.keep; }));
    }
}
