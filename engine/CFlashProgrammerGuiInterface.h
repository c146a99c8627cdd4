#pragma once

#include "engine/MessageKind.h"

#include <optional>
#include <string>

class EngineDialog;
struct OperationParameters;

// The one path from the engine to the front end. Without a registered dialog every call does
// nothing and reports failure.
class CFlashProgrammerGuiInterface {
  public:
    static CFlashProgrammerGuiInterface& Instance();
    virtual ~CFlashProgrammerGuiInterface() = default;

    // Registered once by the front end before it starts the worker thread.
    void SetDialog(EngineDialog* dialog) { dialog_ = dialog; }

    bool GetParameters(OperationParameters& parameters);
    bool ClearMessages();
    bool AddMessage(const std::string& text);
    bool ReplaceLastMessage(const std::string& text);
    MessageButton ShowMessageBox(const std::string& text, const std::string& caption,
                                 MessageKind kind, const std::string& detail = {});
    // Names what failed and why, after an error line.
    bool AddDetail(const std::string& detail);
    bool SetProgress(int percent);
    bool SetByteProgress(std::size_t done, std::size_t total);
    bool EndOperation();
    std::optional<std::string> ChooseScriptFile();
    bool StopRequested();
    // A message of the program itself, captioned with its name; shown on standard error when
    // no dialog is registered.
    void ShowApplicationMessage(const std::string& text, const std::string& detail = {});

  private:
    CFlashProgrammerGuiInterface() = default;

    EngineDialog* dialog_ = nullptr;
};
