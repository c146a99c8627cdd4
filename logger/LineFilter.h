#pragma once

#include "logger/LogLineStore.h"
#include "logger/TextTerm.h"

#include <bitset>
#include <set>
#include <string>
#include <vector>

// What the viewer shows of the stored lines, independent of the filters sent to the target:
// levels and modules to hide, and text terms. A line shows when its level and module are not
// hidden, no exclude term matches its text or module name, and, when there are include terms,
// one of them does.
class LineFilter {
  public:
    void HideLevel(int level) { hiddenLevels_.set(LevelBit(level)); }
    void HideModule(const std::string& module) { hiddenModules_.insert(module); }
    void Include(TextTerm term) { include_.push_back(std::move(term)); }
    void Exclude(TextTerm term) { exclude_.push_back(std::move(term)); }

    bool Active() const;
    bool LevelHidden(int level) const { return hiddenLevels_.test(LevelBit(level)); }
    bool ModuleHidden(const std::string& module) const { return hiddenModules_.count(module) > 0; }
    // Adds the lines from from to before to that pass, in order, to found.
    void Select(const LogLineStore& store, LogLineStore::Seq from, LogLineStore::Seq to,
                std::vector<LogLineStore::Seq>& found) const;

  private:
    // Levels are a target's severity byte or the add-in's 10; anything else shares the last bit.
    static constexpr std::size_t LevelBits = 257;
    static std::size_t LevelBit(int level) {
        return level >= 0 && level < static_cast<int>(LevelBits) ? static_cast<std::size_t>(level)
                                                                 : LevelBits - 1;
    }
    // What the terms and the hidden set say about a module name, worked out once per module.
    struct ModuleVerdict {
        bool hidden;
        bool excluded;
        bool included;
    };
    const ModuleVerdict& Verdict(const LogLineStore& store, std::size_t module) const;
    // literalIncluded and literalExcluded: whether a literal term of each kind matched the
    // text; they are searched for over many lines at once, the other terms line by line.
    bool Passes(const LogLineStore& store, const LogLineStore::LineView& line, bool literalIncluded,
                bool literalExcluded) const;
    // Whether a line can pass only where a literal term matched its text, so that the others
    // need not be looked at: the include terms are all literal and none takes in a module.
    bool OnlyLiteralsInclude(const LogLineStore& store) const;

    std::bitset<LevelBits> hiddenLevels_;
    std::set<std::string> hiddenModules_;
    std::vector<TextTerm> include_;
    std::vector<TextTerm> exclude_;
    mutable std::vector<ModuleVerdict> verdicts_;
    // Per line of the range being selected: whether a literal term matched.
    mutable std::vector<char> included_;
    mutable std::vector<char> excluded_;
};
