#pragma once

#include "datafiles/ConfigurationModel.h"
#include "datafiles/XmlNavigator.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* ConfigFileRelativePath = "Data/Corvane.xml";

// Reads the configuration file once into the model that the dialog lists and the engine runs.
class CFlashProgrammerXmlHandler {
  public:
    CFlashProgrammerXmlHandler() = default;
    CFlashProgrammerXmlHandler(const CFlashProgrammerXmlHandler&) = delete;
    CFlashProgrammerXmlHandler& operator=(const CFlashProgrammerXmlHandler&) = delete;
    virtual ~CFlashProgrammerXmlHandler() = default;

    // Loads "Data/Corvane.xml" from the current directory or, failing that, from the Data
    // folder under installFolder(), and parses it. installFolder is asked only when needed; the
    // dialog passes the settings' reader, which keeps this library free of the settings store.
    // True when a document was loaded, whatever the parse found.
    bool Load(const std::function<std::string()>& installFolder);
    // Loads and parses the file at path; false when it is missing or not well-formed XML.
    bool LoadFile(const std::string& path);
    // The same for a document already in memory; name stands for the file in LoadFailure.
    bool LoadText(std::string_view text, const std::string& name);
    // Why the last Load or LoadFile found no document: each file tried and its reason.
    const std::string& LoadFailure() const { return loadFailure_; }
    // Builds the model from the loaded document, replacing what an earlier parse built.
    virtual void Parse();

    const std::string& ConfigTitle() const { return configTitle_; }
    const std::vector<FlashType>& FlashTypes() const { return flashTypes_; }
    // index must be valid.
    const FlashType& FlashTypeAt(std::size_t index) const { return flashTypes_[index]; }

  private:
    void ParseFlashType();
    void ParseSequences();
    void ParseActions();
    void ParseActionSteps();
    SequenceItem* CurrentSequence();
    ActionItem* CurrentActionItem();

    XmlNavigator xml_;
    std::string loadFailure_;
    std::string configTitle_;
    std::vector<FlashType> flashTypes_;
    // Parse bookkeeping: the entries created last, -1 for none. Content that comes before
    // anything it could be added to is dropped.
    std::int32_t currentFlashType_ = -1;
    std::int32_t currentSequence_ = -1;
    std::int32_t currentActionItem_ = -1;
};
