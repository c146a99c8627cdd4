#include "transform/SaveOutput.h"

#include "common/SafeFileWriter.h"

std::string SaveExtension(OutputForm form) {
    return form == OutputForm::NorvikScript ? ".script" : ".c";
}

std::string TextForSaving(OutputForm form, std::string_view text) {
    if (form != OutputForm::NorvikScript)
        return std::string(text);
    std::string lf;
    lf.reserve(text.size());
    // Only a CR directly before an LF is dropped, so "a\r\nb\rc" becomes "a\nb\rc".
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            lf += text[i];
    }
    return lf;
}

bool SaveTransformOutput(const std::string& path, OutputForm form, std::string_view text,
                         int* error) {
    return WriteFileSafely(path, TextForSaving(form, text), error);
}
