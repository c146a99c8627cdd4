#include "hardware/SerialMessageBox.h"

#include <cstdio>

void StderrSerialMessageBox::ShowError(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}
