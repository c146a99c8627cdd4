// Runs the configured action items: keyword steps perform an operation, references run
// another action item in place.
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/ScriptText.h"
#include "engine/SequencePlan.h"

#include <algorithm>

namespace {

CFlashProgrammerGuiInterface& Bridge() {
    return CFlashProgrammerGuiInterface::Instance();
}

} // namespace

bool CFlashProgrammerHciInterface::RunItem(const std::vector<ActionItem>& actionItems,
                                           const std::string& name,
                                           const OperationParameters& parameters) {
    const ActionItem* item = FindActionItem(actionItems, name);
    if (!item)
        return true;
    // References that lead back to an item still running would never end.
    if (std::find(runningItems_.begin(), runningItems_.end(), name) != runningItems_.end()) {
        Bridge().AddMessage(
            FormatText("ERROR : Action item \"%s\" refers back to itself", name.c_str()));
        return false;
    }
    runningItems_.push_back(name);
    bool ok = std::all_of(item->steps.begin(), item->steps.end(), [&](const ActionStep& step) {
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

bool CFlashProgrammerHciInterface::RunStep(const ActionStep& step,
                                           const OperationParameters& parameters) {
    std::string keyword = StepKeyword(step);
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
    Bridge().AddMessage(FormatText("Error - Did not perform action =%s ", keyword.c_str()));
    return false;
}
