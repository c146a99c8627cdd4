// Runs the configured action items: keyword steps perform an operation, references run
// another action item in place.
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "ScriptText.h"

#include <algorithm>

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

std::string WithoutLeadingSpace(const std::string& keyword) {
    std::size_t start = keyword.find_first_not_of(" \t\r\n\v\f");
    return start == std::string::npos ? std::string() : keyword.substr(start);
}

// The first item of that name wins. The pointer leads into the caller's vector, so it holds only
// while that vector is unchanged.
const ActionItem* FindItem(const std::vector<ActionItem>& actionItems, const std::string& name) {
    auto item =
        std::find_if(actionItems.begin(), actionItems.end(),
                     [&name](const ActionItem& candidate) { return candidate.name == name; });
    return item == actionItems.end() ? nullptr : &*item;
}

// Looks at the item's own steps only: a reference is skipped, not followed.
bool HasKeyword(const ActionItem& item, std::initializer_list<const char*> keywords) {
    return std::any_of(item.steps.begin(), item.steps.end(), [&](const ActionStep& step) {
        if (step.isReference)
            return false;
        std::string keyword = WithoutLeadingSpace(step.name);
        return std::any_of(keywords.begin(), keywords.end(),
                           [&keyword](const char* wanted) { return keyword == wanted; });
    });
}

// Null when the index lies outside the flash type's sequences, which includes an empty list; the
// callers treat that as a sequence without steps.
const SequenceItem* ChosenSequence(const OperationParameters& parameters) {
    const auto& sequences = parameters.flashType.sequences;
    return parameters.sequenceIndex < sequences.size() ? &sequences[parameters.sequenceIndex]
                                                       : nullptr;
}

} // namespace

// Runs the steps in order and stops at the first that fails. A reference calls this method again,
// so a failure deep in the chain ends every item above it too.
bool CFlashProgrammerHciInterface::RunItem(const std::vector<ActionItem>& actionItems,
                                           const std::string& name,
                                           const OperationParameters& parameters) {
    const ActionItem* item = FindItem(actionItems, name);
    // A name without an item counts as done, so the sequence goes on.
    if (!item)
        return true;
    // References that lead back to an item still running would never end.
    if (std::find(runningItems_.begin(), runningItems_.end(), name) != runningItems_.end()) {
        Bridge().AddMessage(
            FormatText("ERROR : Action item \"%s\" refers back to itself", name.c_str()));
        return false;
    }
    // Holds the chain of items now running, not those that have finished: A may refer to B twice
    // in a row, but A to B and back to A is refused. Each push therefore needs its pop, whether or
    // not the steps succeeded.
    runningItems_.push_back(name);
    bool ok = std::all_of(item->steps.begin(), item->steps.end(), [&](const ActionStep& step) {
        // The stop request is looked at before each step, so a step that has begun is not cut
        // short here.
        if (Interrupted())
            return false;
        return step.isReference ? RunItem(actionItems, step.name, parameters)
                                : RunStep(step, parameters);
    });
    runningItems_.pop_back();
    return ok;
}

bool CFlashProgrammerHciInterface::Interrupted() {
    if (!Bridge().StopRequested())
        return false;
    lastErrorText = "Operation interrupted";
    return true;
}

// What the parameters mean depends on the keyword: "write" takes a register address and a value,
// "read" a start and an end address. The 16-bit casts keep the low half only, so 0x10055 is
// written as 0x0055.
bool CFlashProgrammerHciInterface::RunStep(const ActionStep& step,
                                           const OperationParameters& parameters) {
    std::string keyword = WithoutLeadingSpace(step.name);
    if (keyword == "write")
        return WriteHardwareRegister(step.paramA, static_cast<std::uint16_t>(step.paramB));
    if (keyword == "read")
        return ReadToHexFile(step.paramA, step.paramB, parameters);
    if (keyword == "wait")
        return WaitFlashBusy(static_cast<std::uint16_t>(step.paramA));
    if (keyword == "program")
        return ProgramHexFile(parameters);
    if (keyword == "load")
        return LoadHexFile(parameters, step.paramA);
    if (keyword == "verify")
        return VerifyHexFile(parameters);
    // An unknown keyword fails the step, which ends the whole run.
    Bridge().AddMessage(FormatText("Error - Did not perform action =%s ", keyword.c_str()));
    return false;
}

namespace {

// Each action item is walked once: what matters is which keywords come up, and in which order
// they first do.
void CollectKeywords(const std::vector<ActionItem>& actionItems, const std::string& name,
                     std::vector<std::string>& walked, std::vector<std::string>& keywords) {
    const ActionItem* item = FindItem(actionItems, name);
    if (!item || std::find(walked.begin(), walked.end(), name) != walked.end())
        return;
    // Marked before its steps are walked, so items that refer to each other end the recursion
    // instead of repeating it.
    walked.push_back(name);
    for (const ActionStep& step : item->steps) {
        if (step.isReference)
            CollectKeywords(actionItems, step.name, walked, keywords);
        else
            keywords.push_back(WithoutLeadingSpace(step.name));
    }
}

} // namespace

// All names of the sequence share one walked list, so an item adds its keywords once. If A holds
// "write" and a reference to B, and B holds "wait", the sequence A, B gives "write", "wait".
std::vector<std::string>
CFlashProgrammerHciInterface::SequenceKeywords(const OperationParameters& parameters) {
    std::vector<std::string> walked;
    std::vector<std::string> keywords;
    if (const SequenceItem* sequence = ChosenSequence(parameters)) {
        for (const std::string& name : sequence->actionItemNames)
            CollectKeywords(parameters.flashType.actionItems, name, walked, keywords);
    }
    return keywords;
}

bool CFlashProgrammerHciInterface::SequenceNeedsFile(const OperationParameters& parameters) {
    const SequenceItem* sequence = ChosenSequence(parameters);
    if (!sequence)
        return false;
    // Every item of a matching name is looked at here, not just the first.
    for (const std::string& name : sequence->actionItemNames) {
        for (const ActionItem& item : parameters.flashType.actionItems) {
            if (item.name == name && HasKeyword(item, {"read", "program", "load", "verify"}))
                return true;
        }
    }
    return false;
}

bool CFlashProgrammerHciInterface::SequenceReadsVersion(
    const OperationParameters& parameters) const {
    const SequenceItem* sequence = ChosenSequence(parameters);
    if (!sequence)
        return false;
    // The first name that has an item decides; later names are not consulted.
    for (const std::string& name : sequence->actionItemNames) {
        if (const ActionItem* item = FindItem(parameters.flashType.actionItems, name))
            return HasKeyword(*item, {"version"});
    }
    return false;
}
