#pragma once

#include "sim/board/SimulatedBoard.h"

#include <csignal>

// Carries bytes between the board and its end of the line until stopRequested is set (by a
// signal that only ppoll lets in, through waitMask) or the board's line-closing fault strikes.
// With pace, both directions run at the 115200-baud line rate; with pieces, what the board sends
// goes out in pieces with a pause after each.
void ServeBoardOnLine(SimulatedBoard& board, int fd, bool pace, std::optional<Pieces> pieces,
                      const volatile std::sig_atomic_t& stopRequested, const sigset_t& waitMask);
