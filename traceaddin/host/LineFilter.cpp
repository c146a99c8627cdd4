/*
 * Decides whether a stored line is shown, from hidden levels, hidden modules and the include and
 * exclude terms. Passes tests level and module before the text, so that many lines are settled
 * without a text search.
 */
#include "LineFilter.h"

#include <algorithm>

namespace {

bool AnyMatches(const std::vector<TextTerm>& terms, std::string_view text) {
    return std::any_of(terms.begin(), terms.end(),
                       [text](const TextTerm& term) { return term.Matches(text); });
}

} // namespace

bool LineFilter::Active() const {
    return hiddenLevels_.any() || !hiddenModules_.empty() || !include_.empty() || !exclude_.empty();
}

// Caches one verdict per module id, filled in id order: with ids 0 and 1 cached, asking for 4 adds
// 2, 3 and 4. An entry holds only for the terms it was computed with.
const LineFilter::ModuleVerdict& LineFilter::Verdict(const LogLineStore& store,
                                                     std::size_t module) const {
    while (verdicts_.size() <= module) {
        const std::string& name = store.ModuleBytes(verdicts_.size());
        verdicts_.push_back(
            {ModuleHidden(name), AnyMatches(exclude_, name), AnyMatches(include_, name)});
    }
    return verdicts_[module];
}

bool LineFilter::Passes(const LogLineStore& store, LogLineStore::Seq seq) const {
    LogLineStore::LineView line = store.View(seq);
    if (LevelHidden(line.level))
        return false;
    const ModuleVerdict& module = Verdict(store, line.module);
    if (module.hidden || module.excluded)
        return false;
    std::string_view text = line.text;
    if (AnyMatches(exclude_, text))
        return false;
    return include_.empty() || module.included || AnyMatches(include_, text);
}
