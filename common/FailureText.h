#pragma once

#include <string>
#include <string_view>

// The detail that names a file and why it could not be used: "cannot read PATH: reason", the
// reason from errno (a generic one when errno was 0).
std::string FileFailure(std::string_view action, std::string_view path, int error);
