/*
 * Flattens one configured sequence into a list of step keywords and answers from it what the
 * sequence needs and where it can run. The constructor walks the sequence's action items,
 * following references, fills keywords_ and sets two flags; the query methods then work from those
 * alone. The flags look only at an item's own steps, while the port and image checks also see
 * steps reached through references. Item names and keywords are compared exactly, case included.
 */
#include "engine/SequencePlan.h"

#include <algorithm>

namespace {

// Only the front is trimmed: "  program" gives "program", but "program " keeps its blank and
// matches no known keyword. A name of nothing but blanks gives an empty keyword.
std::string WithoutLeadingSpace(const std::string& keyword) {
    std::size_t start = keyword.find_first_not_of(" \t\r\n\v\f");
    return start == std::string::npos ? std::string() : keyword.substr(start);
}

bool HasOwnKeyword(const ActionItem& item, std::initializer_list<const char*> keywords) {
    return std::any_of(item.steps.begin(), item.steps.end(), [&](const ActionStep& step) {
        // A reference's name is the name of another item, so an item that happens to be called
        // "read" must not count as a read step.
        if (step.isReference)
            return false;
        std::string keyword = StepKeyword(step);
        return std::any_of(keywords.begin(), keywords.end(),
                           [&keyword](const char* wanted) { return keyword == wanted; });
    });
}

// Goes depth first, putting a referenced item's steps where the reference stands: wait, a
// reference to an item with load, then program gives wait, load, program. Keywords may repeat;
// only items are walked once.
void CollectKeywords(const std::vector<ActionItem>& actionItems, const std::string& name,
                     std::vector<std::string>& walked, std::vector<std::string>& keywords) {
    const ActionItem* item = FindActionItem(actionItems, name);
    if (!item || std::find(walked.begin(), walked.end(), name) != walked.end())
        return;
    // Marked before its steps are followed, so that items which refer to each other in a circle
    // end the recursion.
    walked.push_back(name);
    for (const ActionStep& step : item->steps) {
        if (step.isReference)
            CollectKeywords(actionItems, step.name, walked, keywords);
        else
            keywords.push_back(StepKeyword(step));
    }
}

// Any item of the sequence, by its own steps.
bool NeedsFileByOwnSteps(const FlashType& type, const SequenceItem& sequence) {
    return std::any_of(sequence.actionItemNames.begin(), sequence.actionItemNames.end(),
                       [&type](const std::string& name) {
                           // Looks at all items with this name, so a second definition counts too,
                           // whereas FindActionItem stops at the first.
                           return std::any_of(type.actionItems.begin(), type.actionItems.end(),
                                              [&name](const ActionItem& item) {
                                                  return item.name == name &&
                                                         HasOwnKeyword(item, {"read", "program",
                                                                              "load", "verify"});
                                              });
                       });
}

// The first item that is defined, by its own steps.
bool QueriesVersion(const FlashType& type, const SequenceItem& sequence) {
    for (const std::string& name : sequence.actionItemNames) {
        // Undefined names are passed over. The first defined item settles the answer, even if a
        // later one has a version step.
        if (const ActionItem* item = FindActionItem(type.actionItems, name))
            return HasOwnKeyword(*item, {"version"});
    }
    return false;
}

} // namespace

std::string StepKeyword(const ActionStep& step) {
    return WithoutLeadingSpace(step.name);
}

const ActionItem* FindActionItem(const std::vector<ActionItem>& actionItems,
                                 const std::string& name) {
    // The first of several items with the same name wins. The pointer leads into the caller's
    // vector and holds only while that vector is neither changed nor destroyed.
    auto item =
        std::find_if(actionItems.begin(), actionItems.end(),
                     [&name](const ActionItem& candidate) { return candidate.name == name; });
    return item == actionItems.end() ? nullptr : &*item;
}

// An index outside the flash type's sequences plans nothing.
SequencePlan::SequencePlan(const FlashType& type, std::size_t sequenceIndex) {
    // The keyword list then stays empty and both flags false, so RunsOn still accepts the four
    // known ports.
    if (sequenceIndex >= type.sequences.size())
        return;
    const SequenceItem& sequence = type.sequences[sequenceIndex];
    // Shared by all items of the sequence, so an item listed twice, or listed and also referenced,
    // adds its steps once.
    std::vector<std::string> walked;
    for (const std::string& name : sequence.actionItemNames)
        CollectKeywords(type.actionItems, name, walked, keywords_);
    // The leading :: is needed: inside the class the plain names find the members, which take no
    // arguments.
    needsFileByOwnSteps_ = ::NeedsFileByOwnSteps(type, sequence);
    queriesVersion_ = ::QueriesVersion(type, sequence);
}

SequencePlan::SequencePlan(const OperationParameters& parameters)
    : SequencePlan(parameters.flashType, parameters.sequenceIndex) {}

bool SequencePlan::Uses(const char* keyword) const {
    return std::find(keywords_.begin(), keywords_.end(), keyword) != keywords_.end();
}

bool SequencePlan::UsesHexFile() const {
    return Uses("read") || Uses("program") || Uses("load") || Uses("verify");
}

SequencePlan::ImageCheck SequencePlan::ImageToCheck() const {
    // Order decides: write, load, program gives Load, because load comes before program.
    auto first = std::find_if(keywords_.begin(), keywords_.end(), [](const std::string& keyword) {
        return keyword == "program" || keyword == "load";
    });
    if (first != keywords_.end())
        return *first == "program" ? ImageCheck::Program : ImageCheck::Load;
    return Uses("write") && Uses("verify") ? ImageCheck::Records : ImageCheck::None;
}

namespace {

// The steps a kind of port cannot do: a script cannot wait, read, verify, program or ask the
// version; an SVF file cannot read or load into RAM; JTAG has no RAM load and no version query.
bool PortCannot(PortType kind, const std::string& keyword) {
    switch (kind) {
    case PortType::Script:
        return keyword == "wait" || keyword == "read" || keyword == "version" ||
               keyword == "verify" || keyword == "program";
    case PortType::Svf:
        return keyword == "read" || keyword == "version" || keyword == "load";
    case PortType::Jtag:
        return keyword == "load" || keyword == "version";
    // Serial lands here, and so does an unknown kind, which RunsOn has to rule out itself.
    default:
        return false;
    }
}

} // namespace

std::optional<std::string> SequencePlan::StepNotRunOn(PortType kind) const {
    for (const std::string& keyword : keywords_)
        if (PortCannot(kind, keyword))
            return keyword;
    return std::nullopt;
}

bool SequencePlan::RunsOn(PortType kind) const {
    // The list is needed because PortCannot objects to nothing on a kind it does not know. The
    // stray version test is separate because PortCannot lets a version step pass on serial.
    bool aPort = kind == PortType::Serial || kind == PortType::Script || kind == PortType::Svf ||
                 kind == PortType::Jtag;
    return aPort && !HasStrayVersionStep() && !StepNotRunOn(kind);
}
