#include "datafiles/CFlashProgrammerXmlHandler.h"

#include "datafiles/AttributeNumbers.h"

#include <filesystem>

namespace {

// Only the four keywords here read parameters; any other type keeps its name with both parameters
// 0. Keywords are compared with case, so "Write" gets none.
ActionStep TypedStep(const std::string& type, const XmlNavigator& xml) {
    ActionStep step{type, false, 0, 0};
    if (type == "write") {
        step.paramA = HexAttributeValue(xml.Attribute("address"));
        // Only the low 16 bits are kept: "0x12345" gives 0x2345.
        step.paramB = HexAttributeValue(xml.Attribute("data")) & 0xFFFF;
    } else if (type == "read") {
        step.paramA = HexAttributeValue(xml.Attribute("start"));
        step.paramB = HexAttributeValue(xml.Attribute("end"));
    } else if (type == "wait") {
        // Unlike the other parameters this one is decimal, and it wraps at 16 bits: "70000" gives
        // 4464.
        step.paramA = DecimalAttributeValue(xml.Attribute("timeout")) & 0xFFFF;
    } else if (type == "load") {
        step.paramA = HexAttributeValue(xml.Attribute("address"));
    }
    return step;
}

} // namespace

bool CFlashProgrammerXmlHandler::Load(const std::function<std::string()>& installFolder) {
    if (LoadFile(ConfigFileRelativePath))
        return true;
    // The second LoadFile overwrites loadFailure_, so the first reason is saved to report both.
    std::string inCurrentFolder = loadFailure_;
    if (LoadFile(installFolder() + "/" + ConfigFileRelativePath))
        return true;
    loadFailure_ = inCurrentFolder + "; " + loadFailure_;
    return false;
}

// A relative path is shown from the root, so that the user sees which folder was meant.
bool CFlashProgrammerXmlHandler::LoadFile(const std::string& path) {
    if (!xml_.LoadDocument(path)) {
        std::error_code ignored;
        std::string shown = std::filesystem::absolute(path, ignored).string();
        loadFailure_ = xml_.LoadFailure();
        // With /tmp as the current folder, "Data/Corvane.xml" is shown as "/tmp/Data/Corvane.xml".
        // An absolute path needs no change, and an empty result means that the folder could not be
        // determined.
        if (!shown.empty() && shown != path && loadFailure_.find(path) != std::string::npos)
            loadFailure_.replace(loadFailure_.find(path), path.size(), shown);
        return false;
    }
    loadFailure_.clear();
    Parse();
    return true;
}

bool CFlashProgrammerXmlHandler::LoadText(std::string_view text, const std::string& name) {
    if (!xml_.LoadText(text, name)) {
        loadFailure_ = xml_.LoadFailure();
        return false;
    }
    loadFailure_.clear();
    Parse();
    return true;
}

// Clearing the lists invalidates references taken earlier from FlashTypes or FlashTypeAt. A
// missing FlashUpdate or FlashTypes element ends the parse early and leaves the list empty.
void CFlashProgrammerXmlHandler::Parse() {
    configTitle_.clear();
    flashTypes_.clear();
    currentFlashType_ = currentSequence_ = currentActionItem_ = -1;

    xml_.ResetPosition();
    if (!xml_.FindElement("FlashUpdate"))
        return;
    xml_.IntoElement();
    if (xml_.FindElement("Name"))
        configTitle_ = xml_.Data();
    if (!xml_.FindElement("FlashTypes"))
        return;
    xml_.IntoElement();
    while (xml_.FindElement("FlashType"))
        ParseFlashType();
}

void CFlashProgrammerXmlHandler::ParseFlashType() {
    if (xml_.FindChildElement("Name")) {
        flashTypes_.push_back(FlashType{xml_.ChildData(), {}, {}});
        currentFlashType_ = static_cast<std::int32_t>(flashTypes_.size()) - 1;
        // The old indices belong to the previous flash type; kept, they would point past the end
        // of the new one's empty lists.
        currentSequence_ = currentActionItem_ = -1;
    }
    xml_.IntoElement();
    // Sequences and Actions are searched after Name, in that order.
    if (xml_.FindElement("Sequences"))
        ParseSequences();
    if (xml_.FindElement("Actions"))
        ParseActions();
    xml_.OutOfElement();
}

void CFlashProgrammerXmlHandler::ParseSequences() {
    xml_.IntoElement();
    while (xml_.FindElement("Item")) {
        xml_.IntoElement();
        // The Name search comes first in the condition because it also moves the position, even
        // when there is no flash type to add to.
        if (xml_.FindElement("Name") && currentFlashType_ >= 0) {
            auto& sequences = flashTypes_[currentFlashType_].sequences;
            sequences.push_back(SequenceItem{xml_.Data(), {}});
            currentSequence_ = static_cast<std::int32_t>(sequences.size()) - 1;
        }
        while (xml_.FindElement("Act")) {
            std::string name = xml_.Attribute("name");
            // Looked up by index each time, since a pointer into the vector would not survive a
            // later push_back.
            SequenceItem* sequence = CurrentSequence();
            if (!name.empty() && sequence)
                sequence->actionItemNames.push_back(name);
        }
        xml_.OutOfElement();
    }
    xml_.OutOfElement();
}

void CFlashProgrammerXmlHandler::ParseActions() {
    xml_.IntoElement();
    while (xml_.FindElement("Item")) {
        std::string name = xml_.Attribute("name");
        // The index moves only when an entry is added, so it always names the last action item
        // created in this flash type.
        if (!name.empty() && currentFlashType_ >= 0) {
            auto& items = flashTypes_[currentFlashType_].actionItems;
            items.push_back(ActionItem{name, {}});
            currentActionItem_ = static_cast<std::int32_t>(items.size()) - 1;
        }
        xml_.IntoElement();
        ParseActionSteps();
        xml_.OutOfElement();
    }
    xml_.OutOfElement();
}

void CFlashProgrammerXmlHandler::ParseActionSteps() {
    // One lookup is enough: the loop adds to the item's steps, not to the vector that holds the
    // item. Null means there is nothing to add to, and the steps are dropped.
    ActionItem* item = CurrentActionItem();
    // Searching without a name visits both kinds of step in document order, which is the order
    // they are stored in. Other tags are passed over.
    while (xml_.FindElement()) {
        std::string tag = xml_.TagName();
        if (tag == "Seq") {
            std::string type = xml_.Attribute("type");
            if (!type.empty() && item)
                item->steps.push_back(TypedStep(type, xml_));
        } else if (tag == "Act") {
            std::string name = xml_.Attribute("name");
            if (!name.empty() && item)
                item->steps.push_back(ActionStep{name, true, 0, 0});
        }
    }
}

// Null until both a flash type and a sequence exist; callers must check.
SequenceItem* CFlashProgrammerXmlHandler::CurrentSequence() {
    if (currentFlashType_ < 0 || currentSequence_ < 0)
        return nullptr;
    return &flashTypes_[currentFlashType_].sequences[currentSequence_];
}

ActionItem* CFlashProgrammerXmlHandler::CurrentActionItem() {
    if (currentFlashType_ < 0 || currentActionItem_ < 0)
        return nullptr;
    return &flashTypes_[currentFlashType_].actionItems[currentActionItem_];
}
