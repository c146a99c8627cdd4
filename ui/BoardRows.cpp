#include "ui/BoardRows.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::string Fitted(const std::string& text, std::size_t width, bool keepEnd) {
    if (text.size() <= width)
        return text + std::string(width - text.size(), ' ');
    if (width <= 1)
        return std::string(width, '~');
    return keepEnd ? "~" + text.substr(text.size() - (width - 1)) : text.substr(0, width - 1) + "~";
}

std::string Percent(const BoardRow& row) {
    return std::to_string(row.percent) + "%";
}

std::string Elapsed(const BoardRow& row) {
    int seconds = static_cast<int>(row.elapsedSeconds);
    char text[16];
    std::snprintf(text, sizeof text, "%d:%02d", seconds / 60, seconds % 60);
    return text;
}

std::string Rate(const BoardRow& row) {
    if (row.bytesPerSecond <= 0)
        return {};
    char text[24];
    std::snprintf(text, sizeof text, "%.1f KB/s", row.bytesPerSecond / 1000);
    return text;
}

struct Column {
    std::string text;
    std::size_t width;
    bool right; // numbers line up on the right
};

} // namespace

// The columns have the same widths in every row of a width, so that they line up. The board's
// name and the result always show; what room is left goes, in this order, to the percentage,
// the phase, the elapsed time, the rate and the device line; the phase and the name take what
// is left over.
std::string FormatBoardRow(const BoardRow& row, int width) {
    constexpr std::size_t kResult = 11, kPercent = 4, kPhase = 10, kElapsed = 5, kRate = 11,
                          kDevice = 20, kNameMin = 8, kNameMax = 28, kPhaseMax = 28;
    auto room = static_cast<std::size_t>(std::max(width - 1, 1));
    std::string result = row.result.empty() ? "running" : row.result;
    if (room < kNameMin + 1 + kResult)
        return Fitted(row.board + " " + result, room, false);
    std::size_t left = room - kNameMin - 1 - kResult;
    bool percent = left >= kPercent + 1, phase = false, elapsed = false, rate = false,
         device = false;
    left -= percent ? kPercent + 1 : 0;
    for (auto [shown, need] : {std::pair{&phase, kPhase}, std::pair{&elapsed, kElapsed},
                               std::pair{&rate, kRate}, std::pair{&device, kDevice}}) {
        *shown = left >= need + 1;
        left -= *shown ? need + 1 : 0;
    }
    std::size_t extraPhase = phase ? std::min(left, kPhaseMax - kPhase) : 0;
    left -= extraPhase;
    std::size_t name = kNameMin + std::min(left, kNameMax - kNameMin);

    std::vector<Column> columns{{row.board, name, false}};
    if (device)
        columns.push_back({row.device, kDevice, false});
    if (phase)
        columns.push_back({row.phase, kPhase + extraPhase, false});
    if (percent)
        columns.push_back({Percent(row), kPercent, true});
    if (rate)
        columns.push_back({Rate(row), kRate, true});
    if (elapsed)
        columns.push_back({Elapsed(row), kElapsed, true});
    columns.push_back({result, kResult, false});
    std::string line;
    for (const Column& column : columns) {
        std::string cell = column.right && column.text.size() < column.width
                               ? std::string(column.width - column.text.size(), ' ') + column.text
                               : Fitted(column.text, column.width, &column == &columns.front());
        line += (line.empty() ? "" : " ") + cell;
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}
