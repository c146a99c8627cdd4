#include "transform/ItemFormat.h"

#include <stdexcept>

namespace {

// Literal text up to the conversion, with "%%" turned into "%".
std::string Literal(std::string_view text) {
    std::string literal;
    for (std::size_t i = 0; i < text.size(); ++i) {
        literal += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return literal;
}

// A doubled percent sign is stepped over as a pair, so "100%% %u" yields index 6.
std::size_t FindConversion(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 < format.size() && format[i + 1] == '%')
            ++i;
        else
            return i;
    }
    throw std::invalid_argument("item format without a conversion");
}

} // namespace

ItemFormat::ItemFormat(std::string_view printfFormat) {
    std::size_t at = FindConversion(printfFormat);
    before_ = Literal(printfFormat.substr(0, at));
    std::size_t i = at + 1;
    if (i < printfFormat.size() && printfFormat[i] == '0') {
        pad_ = '0';
        ++i;
    }
    for (; i < printfFormat.size() && printfFormat[i] >= '0' && printfFormat[i] <= '9'; ++i)
        width_ = width_ * 10 + static_cast<unsigned>(printfFormat[i] - '0');
    if (i >= printfFormat.size() || (printfFormat[i] != 'u' && printfFormat[i] != 'x'))
        throw std::invalid_argument("item format must convert with %u or %x");
    hex_ = printfFormat[i] == 'x';
    after_ = Literal(printfFormat.substr(i + 1));
    // The table comes last because AppendFormatted reads all the parts set above. With "0x%02x",
    // 10 becomes "0x0a".
    for (unsigned value = 0; value < 256; ++value)
        AppendFormatted(byteTexts_[value], value);
}

// The view points into the table or into scratch, so it holds only while this object lives and
// scratch is unchanged.
std::string_view ItemFormat::Text(unsigned value, std::string& scratch) const {
    if (value < 256)
        return byteTexts_[value];
    scratch.clear();
    AppendFormatted(scratch, value);
    return scratch;
}

void ItemFormat::AppendFormatted(std::string& out, unsigned value) const {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[16];
    unsigned count = 0;
    unsigned base = hex_ ? 16 : 10;
    // Digits come out lowest first and are written backwards below; the do-while gives 0 its one
    // digit.
    do {
        digits[count++] = kDigits[value % base];
        value /= base;
    } while (value != 0);

    out += before_;
    if (count < width_)
        out.append(width_ - count, pad_);
    while (count > 0)
        out += digits[--count];
    out += after_;
}
