#pragma once

#include "MessageKind.h"

#include <optional>
#include <string>

struct OperationParameters;

// What the engine needs of a front end: the Qt dialog and the terminal front end implement
// it. Every call comes from the engine's worker thread and returns when it has been carried
// out.
class EngineDialog {
  public:
    virtual ~EngineDialog() = default;

    virtual bool GetParameters(OperationParameters& parameters) = 0;
    // Empties the progress list and sets the progress to 0.
    virtual void ClearMessages() = 0;
    virtual void AddMessage(const std::string& text) = 0;
    // Rewrites the last line; on an empty list the text is appended.
    virtual void ReplaceLastMessage(const std::string& text) = 0;
    // An empty caption stands for the configuration's title.
    virtual MessageButton ShowMessage(const std::string& text, const std::string& caption,
                                      MessageKind kind) = 0;
    virtual void SetProgress(int percent) = 0;
    // The operation is over: Go may be pressed again.
    virtual void EndOperation() = 0;
    // Asks where to save the script of Script File mode; nothing when the user cancels.
    virtual std::optional<std::string> ChooseScriptFile() = 0;
};
