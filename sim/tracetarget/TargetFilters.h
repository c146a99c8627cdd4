#pragma once

#include <string>

// The filters the add-in sets: "42X" with 11 severity and extra flags and "0", "45" with 49
// module flags and "0". A line passes when the flag of its severity (1 to 7) and the flag of
// its module (0 to 48) are '1'; other severities and modules always pass. Before any filter
// command everything passes.
class TargetFilters {
  public:
    // True when text was a filter command (and was applied).
    bool Apply(const std::string& text);
    bool Passes(int severity, int module) const;
    const std::string& SeverityFlags() const { return severityFlags_; }
    const std::string& ModuleFlags() const { return moduleFlags_; }
    // True once both a severity and a module command have been applied.
    bool BothSet() const { return severitySet_ && modulesSet_; }

  private:
    std::string severityFlags_ = std::string(11, '1');
    std::string moduleFlags_ = std::string(49, '1');
    bool severitySet_ = false;
    bool modulesSet_ = false;
};
