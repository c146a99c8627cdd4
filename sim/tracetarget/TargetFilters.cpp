/*
 * Keeps the flag strings of the latest filter commands and decides from them whether a line goes
 * out. Apply replaces a whole string at a time, so its length stays what Passes indexes.
 */
#include "sim/tracetarget/TargetFilters.h"

namespace {

constexpr int SeverityFlagCount = 11;
constexpr int ModuleFlagCount = 49;
constexpr int HighestSeverity = 7;

} // namespace

bool TargetFilters::Apply(const std::string& text) {
    if (text.size() == 3 + SeverityFlagCount + 1 && text.starts_with("42X")) {
        severityFlags_ = text.substr(3, SeverityFlagCount);
        severitySet_ = true;
        return true;
    }
    // 2 + 49 + 1 = 52 characters; the last one is not looked at.
    if (text.size() == 2 + ModuleFlagCount + 1 && text.starts_with("45")) {
        moduleFlags_ = text.substr(2, ModuleFlagCount);
        modulesSet_ = true;
        return true;
    }
    return false;
}

bool TargetFilters::Passes(int severity, int module) const {
    // Severity 3 reads flag 2, since severities count from 1 and the string from 0.
    bool severityOn = severity < 1 || severity > HighestSeverity ||
                      severityFlags_[static_cast<std::size_t>(severity - 1)] == '1';
    bool moduleOn =
        module >= ModuleFlagCount || moduleFlags_[static_cast<std::size_t>(module)] == '1';
    return severityOn && moduleOn;
}
