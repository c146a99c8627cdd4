#pragma once

#include "datafiles/ConfigurationModel.h"
#include "engine/OperationParameters.h"
#include "engine/PortType.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The keyword of a step, as the sequence runs it: leading blanks do not count.
std::string StepKeyword(const ActionStep& step);
const ActionItem* FindActionItem(const std::vector<ActionItem>& actionItems,
                                 const std::string& name);

// What one sequence needs and does, worked out once for the whole operation. The command line,
// its --list and the engine all ask this, so that they agree on where a sequence can run.
class SequencePlan {
  public:
    SequencePlan(const FlashType& type, std::size_t sequenceIndex);
    explicit SequencePlan(const OperationParameters& parameters);

    // The step keywords, references followed, each item walked once, in the order they first
    // come up.
    const std::vector<std::string>& Keywords() const { return keywords_; }
    bool Uses(const char* keyword) const;

    // Whether "Please Select a file name" is asked for: only the own keyword steps of the
    // sequence's items count, references are not followed.
    bool NeedsFileByOwnSteps() const { return needsFileByOwnSteps_; }
    // The sequence is a version query when the first of its items that is defined has a version
    // step of its own; nothing else of the sequence runs then.
    bool QueriesVersion() const { return queriesVersion_; }
    // A version step anywhere else is not a query and fails on every port when it is reached.
    bool HasStrayVersionStep() const { return Uses("version") && !queriesVersion_; }
    // A step somewhere uses the HEX file: read, program, load or verify.
    bool UsesHexFile() const;
    // A step reads from the device: a read-back or the version.
    bool ReadsDevice() const { return Uses("read") || Uses("version"); }

    // What has to be checked in the image before the board is touched: the first program or
    // load step decides; otherwise writes with a verify need the records to decode.
    enum class ImageCheck { None, Program, Load, Records };
    ImageCheck ImageToCheck() const;

    // Where every step can do what it says. Serial HCI can do all of them; a script cannot wait,
    // read, verify, program or ask the version; an SVF file cannot read or load into RAM; JTAG
    // has no RAM load and no version query; a stray version step runs nowhere.
    bool RunsOn(PortType kind) const;
    // The first step, in the order of Keywords(), that the kind of port cannot do.
    std::optional<std::string> StepNotRunOn(PortType kind) const;

  private:
    std::vector<std::string> keywords_;
    bool needsFileByOwnSteps_ = false;
    bool queriesVersion_ = false;
};
