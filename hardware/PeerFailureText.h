#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Words for what a peer did instead of answering, for the detail of a failed connection.

// "nothing accepted the connection within 10 s", or the error's own text.
std::string ConnectFailureText(int error, std::chrono::milliseconds limit);
// "10 s", "0.5 s".
std::string SecondsText(std::chrono::milliseconds duration);
// The first bytes in quotes, what is not printable as \xNN, "..." when there were more.
std::string QuotedBytes(std::string_view bytes);
