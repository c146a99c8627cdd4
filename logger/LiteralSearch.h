#pragma once

#include <string_view>

// The first place of needle in the bytes from begin to end, or end when there is none. Built
// to run over the texts of many stored lines at once: it tests the needle's first and last
// byte at sixteen places per step, so that a common first letter does not slow it down.
const char* FindLiteral(const char* begin, const char* end, std::string_view needle);
