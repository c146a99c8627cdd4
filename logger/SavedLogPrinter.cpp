/*
 * Prints a saved log to standard output, one batch at a time. The severity and module lists are
 * turned into a string of flags once, before the loop; each batch then goes through that filter,
 * the optional delta column and the line formatter, and leaves in a single write. Messages go to
 * standard error, so the output holds log lines only.
 */
#include "logger/SavedLogPrinter.h"

#include "logger/FilterLists.h"
#include "logger/SavedLogReader.h"
#include "traceaddin/ModuleNames.h"
#include "traceaddin/ZeltoSettings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int SeverityCount = 7;

// The run's lists as filter flags; every flag on where a list is not given.
std::string RunFlags(const RunFilterLists& filters) {
    std::string flags(FilterFlagCount, '1');
    std::string error;
    if (!filters.severities.empty())
        ApplySeverityList(flags, filters.severities, error);
    if (!filters.modules.empty())
        ApplyModuleList(flags, filters.modules, error);
    return flags;
}

bool Passes(const std::string& flags, int level, std::string_view module) {
    // Severity flags follow the module flags: level 1 is at ModuleFlagCount, level 7 at
    // ModuleFlagCount + 6. Other levels skip this test, as the index would not be theirs.
    if (level >= 1 && level <= SeverityCount &&
        flags[static_cast<std::size_t>(ModuleFlagCount + level - 1)] != '1')
        return false;
    for (std::size_t i = 0; i < ModuleNames.size(); ++i)
        if (module == ModuleNames[i])
            return flags[i] == '1';
    return true;
}

} // namespace

int PrintSavedLog(const std::string& path, const HeadlessOptions& options) {
    SavedLogReader reader;
    QString error;
    QString name = QString::fromStdString(path);
    if (!reader.Open(name, error)) {
        std::fprintf(stderr, "zelto-logger: cannot read %s: %s\n", path.c_str(), qPrintable(error));
        return 1;
    }
    std::string flags = RunFlags(options.filters);
    // A delta takes the place of the formatter's own timestamp, which is switched off below, so a
    // line never carries both.
    bool delta =
        options.timestamps && options.form == LineForm::Text && options.time != TimeShown::Received;
    LineDeltas deltas(options.time);
    LineBatch batch;
    std::string text;
    bool written = true;
    while (written && reader.Read(batch)) {
        text.clear();
        for (std::size_t i = 0; i < batch.Size(); ++i) {
            LineBatch::Line line = batch[i];
            // Lines filtered out must be skipped before deltas.Next, which remembers the time it
            // is given: a delta counts from a printed line.
            if (!Passes(flags, line.level, line.module))
                continue;
            if (delta)
                text += DeltaText(deltas.Next(line.receivedMs)).toStdString() + '\t';
            text += FormattedLine(options.form,
                                  {line.receivedMs, line.level, line.module, line.text, {}},
                                  options.timestamps && !delta);
        }
        // A batch with no passing line writes 0 of 0 bytes, which counts as success.
        written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    }
    // Written bytes may still sit in stdio's buffer, so an error such as a full disk can first
    // show at the flush.
    written = written && std::fflush(stdout) == 0;
    int status = 0;
    if (!reader.Error().isEmpty()) {
        std::fprintf(stderr, "zelto-logger: cannot read %s: %s\n", path.c_str(),
                     qPrintable(reader.Error()));
        status = 1;
    }
    if (!written) {
        std::fprintf(stderr, "zelto-logger: cannot write the log lines to standard output: %s\n",
                     std::strerror(errno));
        status = 1;
    }
    if (reader.Unreadable() == 1)
        std::fprintf(stderr, "zelto-logger: 1 line of %s is not a log line and was left out\n",
                     path.c_str());
    else if (reader.Unreadable() > 1)
        std::fprintf(stderr, "zelto-logger: %zu lines of %s are not log lines and were left out\n",
                     reader.Unreadable(), path.c_str());
    return status;
}
