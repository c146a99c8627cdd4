#pragma once

#include <cstddef>
#include <string_view>

// Text from the target, up to its first NUL (at most size bytes), as UTF-8: valid UTF-8 is
// taken as it is (the result views text), anything else is read as Latin-1 into out, which
// has room for 2 * size + 1 bytes, and NUL-terminated there.
std::string_view TextAsUtf8(const char* text, std::size_t size, char* out);
