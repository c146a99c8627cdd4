#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The first record of an Intel HEX text that cannot be used, and why, for the user to find
// and mend it.
struct HexRecordFault {
    std::size_t line = 0; // from 1
    std::string record;   // the line as it stands, without its line end
    std::string problem;
};

std::optional<HexRecordFault> FindHexRecordFault(std::string_view text);

// "FILE, line N, record ":...": PROBLEM" for the first bad record of text; empty when there
// is none.
std::string DescribeHexRecordFault(const std::string& fileName, std::string_view text);
