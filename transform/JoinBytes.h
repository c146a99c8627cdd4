#pragma once

#include "transform/ItemFormat.h"

#include <span>
#include <string>
#include <string_view>

// How JoinBytes lays out a list of values.
struct JoinLayout {
    std::string_view prefix;
    std::string_view suffix;
    std::string_view lineSeparator;
    std::string_view itemSeparator;
    const ItemFormat& itemFormat;
    unsigned itemsPerLine;
};

// Appends the prefix, the formatted values and the suffix to out. Between two values comes the
// item separator, or the line separator after every itemsPerLine-th value; nothing follows
// the last value but the suffix.
template <typename Value>
void JoinBytes(std::string& out, std::span<const Value> values, const JoinLayout& layout) {
    // Sized first and then filled through a pointer: scripts of megabytes are joined a byte
    // at a time, and appending piece by piece costs several times more.
    std::string scratch;
    std::size_t size = layout.prefix.size() + layout.suffix.size();
    for (Value value : values)
        size += layout.itemFormat.Text(value, scratch).size();
    if (!values.empty()) {
        std::size_t lineBreaks = (values.size() - 1) / layout.itemsPerLine;
        size += lineBreaks * layout.lineSeparator.size() +
                (values.size() - 1 - lineBreaks) * layout.itemSeparator.size();
    }

    std::size_t start = out.size();
    out.resize(start + size);
    char* at = out.data() + start;
    auto put = [&at](std::string_view text) {
        for (char c : text)
            *at++ = c;
    };
    put(layout.prefix);
    unsigned run = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        put(layout.itemFormat.Text(values[i], scratch));
        if (i + 1 == values.size())
            break;
        if (++run < layout.itemsPerLine) {
            put(layout.itemSeparator);
        } else {
            put(layout.lineSeparator);
            run = 0;
        }
    }
    put(layout.suffix);
}
