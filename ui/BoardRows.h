#pragma once

#include <string>

// One row of the live view: a board's state as the terminal shows it.
struct BoardRow {
    std::string board;
    std::string device; // family and version line
    std::string phase;
    int percent = 0;
    double bytesPerSecond = 0; // 0 when the phase moves no image bytes
    double elapsedSeconds = 0;
    std::string result; // empty while it runs
};

// The row fitted to width columns, short of the last one so that no redraw wraps; the board's
// name keeps its end (by-id paths differ there).
std::string FormatBoardRow(const BoardRow& row, int width);
