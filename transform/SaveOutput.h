#pragma once

#include "transform/TransformOptions.h"

#include <string>
#include <string_view>

// What Save As offers for a form: ".script" for the tester script, ".c" for the others.
std::string SaveExtension(OutputForm form);
// The text as it goes into the file: LF line ends for the tester script, CR LF otherwise.
std::string TextForSaving(OutputForm form, std::string_view text);
// Writes the text as Save As does, never destroying an existing file on failure; error gets
// the failure's errno.
bool SaveTransformOutput(const std::string& path, OutputForm form, std::string_view text,
                         int* error = nullptr);
