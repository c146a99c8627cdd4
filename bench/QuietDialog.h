/*
 * Lets engine operations run with nobody at the screen: message boxes are answered with Ok,
 * requests for parameters or a script file are declined, and progress is dropped.
 */
#pragma once

#include "engine/EngineDialog.h"
#include "engine/OperationParameters.h"

#include <optional>
#include <string>

// Keeps the last line so that a failure can be told.
class QuietDialog : public EngineDialog {
  public:
    bool GetParameters(OperationParameters&) override { return false; }
    void ClearMessages() override {}
    void AddMessage(const std::string& text) override { last = text; }
    void ReplaceLastMessage(const std::string& text) override { last = text; }
    // The text shown here is not kept in last.
    MessageButton ShowMessage(const std::string&, const std::string&, MessageKind) override {
        return MessageButton::Ok;
    }
    void SetProgress(int) override {}
    void EndOperation() override {}
    std::optional<std::string> ChooseScriptFile() override { return std::nullopt; }
    std::string last;
};
