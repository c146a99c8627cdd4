/*
 * Reads an option's number with strtoul and turns down trailing text.
 */
#include "sim/common/OptionNumber.h"

#include <cstdlib>

std::optional<unsigned long> ParseOptionNumber(const std::string& text, unsigned long limit) {
    // strtoul itself would skip spaces and wrap "-1" around.
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    char* end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (*end != '\0' || value > limit)
        return std::nullopt;
    return value;
}
