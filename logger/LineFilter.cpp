/*
 * Picks from a range of stored lines those that the hidden levels, hidden modules and text terms
 * let through. Select first marks where literal terms occur, searching whole runs of stored bytes,
 * and then decides line by line from those marks, the verdict kept per module and the remaining
 * terms. The marks and verdicts are written by const methods, so two threads must not select with
 * one filter at once. Verdicts are never worked out again: set the terms and hidden modules before
 * the first Select, and use one store per filter.
 */
#include "logger/LineFilter.h"

#include <algorithm>

namespace {

using Seq = LogLineStore::Seq;

bool AnyMatches(const std::vector<TextTerm>& terms, std::string_view text) {
    return std::any_of(terms.begin(), terms.end(),
                       [text](const TextTerm& term) { return term.Matches(text); });
}

bool AnyOtherMatches(const std::vector<TextTerm>& terms, std::string_view text) {
    return std::any_of(terms.begin(), terms.end(), [text](const TextTerm& term) {
        return !term.Literal() && term.Matches(text);
    });
}

// Sets marks[seq - from] for the lines whose text holds term. The term is searched for over
// each run of stored bytes; a line is looked at again only when the last place found lies
// before it, and a place that reaches into the next line is no match.
void MarkLiteral(const LogLineStore& store, const TextTerm& term, Seq from, Seq to,
                 std::vector<char>& marks) {
    for (Seq seq = from; seq < to;) {
        LogLineStore::TextRun run = store.Run(seq, to);
        const char* end = run.bytes.data() + run.bytes.size();
        const char* place = term.Find(run.bytes.data(), end);
        store.ForEachLine(seq, run.runEnd, [&](Seq at, const LogLineStore::LineView& line) {
            std::string_view text = line.text;
            // A place at or after this text stays valid for later lines, so a run with few matches
            // is searched about once, not once per line.
            if (place < text.data())
                place = term.Find(text.data(), end);
            // In a text of 10 bytes, a term of 4 found at 6 fits, while one found at 7 runs into
            // the bytes that follow.
            if (place != end && place + term.Length() <= text.data() + text.size())
                marks[at - from] = 1;
        });
        seq = run.runEnd;
    }
}

void MarkLiterals(const LogLineStore& store, const std::vector<TextTerm>& terms, Seq from, Seq to,
                  std::vector<char>& marks) {
    marks.assign(static_cast<std::size_t>(to - from), 0);
    for (const TextTerm& term : terms)
        if (term.Literal())
            MarkLiteral(store, term, from, to, marks);
}

} // namespace

bool LineFilter::Active() const {
    return hiddenLevels_.any() || !hiddenModules_.empty() || !include_.empty() || !exclude_.empty();
}

const LineFilter::ModuleVerdict& LineFilter::Verdict(const LogLineStore& store,
                                                     std::size_t module) const {
    // Verdicts are stored by module number, so gaps are filled in order: asked for 5 with three
    // kept, this works out 3, 4 and 5.
    while (verdicts_.size() <= module) {
        const std::string& name = store.ModuleBytes(verdicts_.size());
        verdicts_.push_back(
            {ModuleHidden(name), AnyMatches(exclude_, name), AnyMatches(include_, name)});
    }
    return verdicts_[module];
}

void LineFilter::Select(const LogLineStore& store, Seq from, Seq to,
                        std::vector<Seq>& found) const {
    MarkLiterals(store, include_, from, to, included_);
    MarkLiterals(store, exclude_, from, to, excluded_);
    auto pass = [&](Seq seq, const LogLineStore::LineView& line) {
        if (Passes(store, line, included_[seq - from] != 0, excluded_[seq - from] != 0))
            found.push_back(seq);
    };
    // Where only literals include, the records of the lines they did not mark are not touched
    // again; otherwise every line is looked at.
    if (!OnlyLiteralsInclude(store)) {
        store.ForEachLine(from, to, pass);
        return;
    }
    for (Seq seq = from; seq < to; ++seq)
        if (included_[seq - from] != 0)
            pass(seq, store.View(seq));
}

bool LineFilter::OnlyLiteralsInclude(const LogLineStore& store) const {
    // Without include terms every line may pass, yet none would be marked, so the empty list must
    // not count as all literal.
    if (include_.empty() || !std::all_of(include_.begin(), include_.end(),
                                         [](const TextTerm& t) { return t.Literal(); }))
        return false;
    // A module whose name matches an include term lets its lines in without a mark on their text.
    for (std::size_t module = 0; module < store.ModuleCount(); ++module)
        if (Verdict(store, module).included)
            return false;
    return true;
}

bool LineFilter::Passes(const LogLineStore& store, const LogLineStore::LineView& line,
                        bool literalIncluded, bool literalExcluded) const {
    if (LevelHidden(line.level))
        return false;
    const ModuleVerdict& module = Verdict(store, line.module);
    if (module.hidden || module.excluded)
        return false;
    std::string_view text = line.text;
    if (literalExcluded || AnyOtherMatches(exclude_, text))
        return false;
    // Reached only when nothing excludes the line, so an exclude term wins over an include term.
    return include_.empty() || module.included || literalIncluded ||
           AnyOtherMatches(include_, text);
}
