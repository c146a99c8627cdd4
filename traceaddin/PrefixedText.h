#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Text with its length in bytes in the four bytes before it and a NUL after it: the layout of
// a BSTR, so that strings laid out this way pass to the event sinks without a copy.
inline constexpr std::size_t LengthPrefixSize = sizeof(std::uint32_t);

inline void StoreLengthPrefix(char* text, std::size_t length) {
    auto value = static_cast<std::uint32_t>(length);
    std::memcpy(text - LengthPrefixSize, &value, LengthPrefixSize);
}

// Such a text in static storage.
template <std::size_t Capacity> struct PrefixedText {
    std::uint32_t length = 0;
    char text[Capacity] = {};

    constexpr PrefixedText() = default;
    constexpr explicit PrefixedText(std::string_view from)
        : length(static_cast<std::uint32_t>(std::min(from.size(), Capacity - 1))) {
        for (std::size_t i = 0; i < length; ++i)
            text[i] = from[i];
    }
    std::string_view View() const { return {text, length}; }
};

template <std::size_t Size>
constexpr PrefixedText<Size> MakePrefixedText(const char (&from)[Size]) {
    return PrefixedText<Size>(std::string_view(from, Size - 1));
}
