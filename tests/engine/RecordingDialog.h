#pragma once

#include "engine/EngineDialog.h"
#include "engine/OperationParameters.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A front end that answers from fields and records what the engine showed, the progress list
// kept exactly as a list control would keep it.
class RecordingDialog : public EngineDialog {
  public:
    struct Box {
        std::string text;
        std::string caption;
        MessageKind kind;
        std::string detail;
    };

    bool GetParameters(OperationParameters& out) override {
        out = parameters;
        return true;
    }
    void ClearMessages() override {
        lines.clear();
        progress.push_back(0);
    }
    void AddMessage(const std::string& text) override { lines.push_back(text); }
    void ReplaceLastMessage(const std::string& text) override {
        if (!lines.empty())
            lines.pop_back();
        lines.push_back(text);
    }
    MessageButton ShowMessage(const std::string& text, const std::string& caption,
                              MessageKind kind) override {
        return ShowDetailedMessage(text, caption, kind, {});
    }
    MessageButton ShowDetailedMessage(const std::string& text, const std::string& caption,
                                      MessageKind kind, const std::string& detail) override {
        boxes.push_back({text, caption, kind, detail});
        return kind == MessageKind::Question ? answer : MessageButton::Ok;
    }
    void AddDetail(const std::string& detail) override { details.push_back(detail); }
    void SetProgress(int percent) override { progress.push_back(percent); }
    void SetByteProgress(std::size_t done, std::size_t total) override {
        bytesMoved.emplace_back(done, total);
    }
    void EndOperation() override { ++endOperations; }
    std::optional<std::string> ChooseScriptFile() override {
        ++saveDialogs;
        return scriptFile;
    }

    OperationParameters parameters;
    MessageButton answer = MessageButton::Yes;
    // Empty means that the user cancelled the save; the request is counted either way.
    std::optional<std::string> scriptFile;

    std::vector<std::string> lines;
    std::vector<Box> boxes;
    std::vector<std::string> details;
    std::vector<int> progress;
    std::vector<std::pair<std::size_t, std::size_t>> bytesMoved; // done, total
    int endOperations = 0;
    int saveDialogs = 0;
};
