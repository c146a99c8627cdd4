#include "BoardRows.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Fitted(const std::string& text, std::size_t width, bool keepEnd) {
    if (text.size() <= width)
        return text + std::string(width - text.size(), ' ');
    if (width <= 1)
        return std::string(width, '~');
    return keepEnd ? "~" + text.substr(text.size() - (width - 1)) : text.substr(0, width - 1) + "~";
}

std::string Numbers(const BoardRow& row) {
    char text[64];
    int seconds = static_cast<int>(row.elapsedSeconds);
    std::string rate = row.bytesPerSecond > 0
                           ? std::to_string(static_cast<long>(row.bytesPerSecond)) + " B/s"
                           : "";
    std::snprintf(text, sizeof text, " %3d%% %10s %2d:%02d ", row.percent, rate.c_str(),
                  seconds / 60, seconds % 60);
    return text;
}

} // namespace

std::string FormatBoardRow(const BoardRow& row, int width) {
    auto room = static_cast<std::size_t>(std::max(width - 1, 1));
    std::string numbers = Numbers(row);
    std::string result = row.result.empty() ? "running" : row.result;
    // The board's name and the result come first; what room is left goes to the numbers,
    // the device line and the phase, in that order.
    std::size_t nameWidth = std::min<std::size_t>(std::max<std::size_t>(room / 3, 8), 28);
    if (nameWidth + 1 + result.size() >= room)
        return Fitted(row.board + " " + result, room, false);
    std::size_t left = room - nameWidth - 1 - result.size();
    std::string middle;
    if (left >= numbers.size()) {
        left -= numbers.size();
        std::size_t deviceWidth = std::min<std::size_t>(row.device.size() + 1, left / 2);
        std::size_t phaseWidth = left - deviceWidth;
        middle =
            Fitted(row.device, deviceWidth, false) + Fitted(row.phase, phaseWidth, false) + numbers;
    } else {
        middle = Fitted(row.phase, left, false);
    }
    std::string line = Fitted(row.board, nameWidth, true) + " " + middle + result;
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}
