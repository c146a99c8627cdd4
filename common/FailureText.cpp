#include "common/FailureText.h"

#include <cstring>

std::string FileFailure(std::string_view action, std::string_view path, int error) {
    std::string text = "cannot ";
    text.append(action).append(" ").append(path).append(": ");
    text += error != 0 ? std::strerror(error) : "unknown error";
    return text;
}
