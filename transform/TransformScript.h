#pragma once

#include "transform/TransformOptions.h"

#include <functional>
#include <string>
#include <string_view>

// What a transform pass has to tell beyond success: why it failed, or where a bad record ended
// the reading.
struct TransformReport {
    std::string failure;
    std::string warning;
};

// Reads the script named by the options from start to end and writes the chosen form into
// output. Fails (leaving output as it was) on an empty path, a file that cannot be opened, a
// short header or a wrong magic. A bad record ends the reading; what came before it is kept.
// The single-array form of a script that yields no packet fails too (output then empty): C
// has no empty array.
bool TransformScript(const TransformOptions& options, std::string& output,
                     TransformReport* report = nullptr);
// The same for a script already in memory; the options' script path only names it.
bool TransformScriptBytes(std::string_view script, const TransformOptions& options,
                          std::string& output, TransformReport* report = nullptr);

// Takes the text a piece at a time; false when it could not be written (the pass then stops).
using TransformSink = std::function<bool(std::string_view)>;
enum class TransformResult { Done, Failed, WriteFailed };
// The same, the text handed to sink in pieces of about a megabyte as it is made, so that a
// script of any size takes little memory. A form that begins with the packet count reads the
// script twice; a pipe is then held in memory. The script changing between the readings fails.
TransformResult TransformScriptTo(const TransformOptions& options, const TransformSink& sink,
                                  TransformReport* report = nullptr);
