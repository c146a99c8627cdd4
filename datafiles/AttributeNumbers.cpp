#include "datafiles/AttributeNumbers.h"

#include <cctype>

namespace {

int DigitValue(char c, unsigned base) {
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    // The base decides which digits count: 'a' is 10, so it is a digit in base 16 but ends a
    // decimal number.
    return value < static_cast<int>(base) ? value : -1;
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    return text;
}

std::uint32_t DigitsValue(std::string_view text, unsigned base) {
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = DigitValue(c, base);
        if (digit < 0)
            break;
        value = value * base + static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace

std::uint32_t HexAttributeValue(std::string_view text) {
    text = SkipBlanks(text);
    // "0x1F" becomes "1F" and gives 31; without this the 'x' would end the number at 0.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    return DigitsValue(text, 16);
}

std::uint32_t DecimalAttributeValue(std::string_view text) {
    return DigitsValue(SkipBlanks(text), 10);
}
