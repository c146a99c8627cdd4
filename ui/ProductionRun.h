#pragma once

#include "ui/ProductionOptions.h"

#include <cstdio>

// Runs the plan's boards, each in a process of its own, until every board has ended (or,
// under --wait, until --count boards or a signal); the exit status: 0 when every board passed,
// 1 when one failed, 2 for bad arguments, 128 plus the signal that stopped a board.
int RunProductionLine(const ProductionPlan& plan, std::FILE* out, std::FILE* err);
