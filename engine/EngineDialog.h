#pragma once

#include "engine/MessageKind.h"

#include <cstddef>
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
    // The same box with what failed and why (a file and the system's reason) beside its text;
    // a front end without a place for it shows the box alone.
    virtual MessageButton ShowDetailedMessage(const std::string& text, const std::string& caption,
                                              MessageKind kind, const std::string&) {
        return ShowMessage(text, caption, kind);
    }
    // What failed and why, for an error that a progress line alone reports.
    virtual void AddDetail(const std::string&) {}
    virtual void SetProgress(int percent) = 0;
    // How many bytes of how many an activity that moves an image has moved; a front end may
    // show it beside the percentage.
    virtual void SetByteProgress(std::size_t, std::size_t) {}
    // The operation is over: Go may be pressed again.
    virtual void EndOperation() = 0;
    // Asks where to save the script of Script File mode; nothing when the user cancels.
    virtual std::optional<std::string> ChooseScriptFile() = 0;
    // True once the user asked to stop the operation; the engine stops at its next safe point.
    virtual bool StopRequested() { return false; }
};
