#include "datafiles/HexRecordFault.h"

#include "datafiles/HexDigits.h"

#include <cstdio>

namespace {

constexpr std::size_t kHeaderDigits = 8;  // byte count, offset, type
constexpr std::size_t kShownRecord = 100; // a longer line is cut short

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// What is wrong with one line; empty when it is a good record. endSeen is set by the end record.
std::string LineProblem(std::string_view line, bool& endSeen) {
    if (line.empty())
        return "an empty line where a record belongs";
    if (line[0] != ':')
        return "a record starts with ':'";
    std::string_view digits = line.substr(1);
    for (char c : digits)
        if (!IsHexDigit(c))
            return "'" + std::string(1, c) + "' is not a hex digit";
    if (digits.size() < kHeaderDigits + 2)
        return "too short for a record";
    unsigned count = hexdigits::DecodeByte(digits.data());
    unsigned type = hexdigits::DecodeByte(digits.data() + 6);
    std::size_t wanted = kHeaderDigits + 2 * count + 2;
    if (digits.size() != wanted)
        return "the byte count " + Hex(count) + " needs " + std::to_string(wanted + 1) +
               " characters, the line has " + std::to_string(line.size());
    if (type > 0x05)
        return "record type " + Hex(type) + " is not an Intel HEX record type";
    if ((type == 0x02 || type == 0x04) && count != 2)
        return "an address record holds 2 bytes, not " + std::to_string(count);
    unsigned sum = 0;
    for (std::size_t i = 0; i + 2 < digits.size(); i += 2)
        sum += hexdigits::DecodeByte(digits.data() + i);
    unsigned given = hexdigits::DecodeByte(digits.data() + digits.size() - 2);
    unsigned expected = (0x100 - (sum & 0xFF)) & 0xFF;
    if (given != expected)
        return "checksum " + Hex(given) + ", the record's bytes give " + Hex(expected);
    endSeen = type == 0x01;
    return {};
}

std::string_view WithoutLineEnd(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

} // namespace

std::optional<HexRecordFault> FindHexRecordFault(std::string_view text) {
    std::size_t number = 0;
    bool endSeen = false;
    while (!text.empty() && !endSeen) {
        std::size_t lf = text.find('\n');
        std::string_view line = WithoutLineEnd(text.substr(0, lf));
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        ++number;
        std::string problem = LineProblem(line, endSeen);
        if (!problem.empty())
            return HexRecordFault{number, std::string(line), problem};
    }
    if (!endSeen)
        return HexRecordFault{number + 1, "", "the file ends without an end record (:00000001FF)"};
    return std::nullopt;
}

std::string DescribeHexRecordFault(const std::string& fileName, std::string_view text) {
    std::optional<HexRecordFault> fault = FindHexRecordFault(text);
    if (!fault)
        return {};
    std::string where = fileName + ", line " + std::to_string(fault->line);
    if (!fault->record.empty()) {
        std::string shown = fault->record.size() > kShownRecord
                                ? fault->record.substr(0, kShownRecord) + "..."
                                : fault->record;
        where += ", record \"" + shown + "\"";
    }
    return where + ": " + fault->problem;
}
