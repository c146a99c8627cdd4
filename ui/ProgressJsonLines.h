#pragma once

#include <string>
#include <utility>
#include <vector>

// The version of the JSON lines that `--format json` writes and the production run reads.
inline constexpr int kProgressJsonVersion = 1;

// One JSON object on one line, ending in a newline: {"format":1,"event":EVENT, ...fields}.
// Each field is a name and its text; a field named "percent" is written as a number.
std::string ProgressJsonLine(const std::string& event,
                             const std::vector<std::pair<std::string, std::string>>& fields);
