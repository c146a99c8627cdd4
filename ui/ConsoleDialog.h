#pragma once

#include "engine/EngineDialog.h"
#include "engine/OperationParameters.h"
#include "ui/ProgressTail.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The terminal front end's side of the engine: the progress list on standard output, message
// boxes on standard error, questions answered by an option or on the terminal.
class ConsoleDialog : public EngineDialog {
  public:
    struct Options {
        OperationParameters parameters;
        std::optional<MessageButton> answer; // --yes or --no
        std::optional<std::string> scriptFile;
        bool interactive = false; // questions and pauses on the terminal
        bool liveOutput = false;  // running lines rewritten in place, with a progress bar
        int columns = 0;          // the terminal's width; 0 asks the terminal at each redraw
        bool jsonLines = false;   // the list and the messages as JSON lines on standard output
        std::function<bool()> stopRequested = [] { return false; };
        std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
    };

    ConsoleDialog(Options options, std::FILE* out, std::FILE* err, std::FILE* in);

    bool GetParameters(OperationParameters& parameters) override;
    void ClearMessages() override;
    void AddMessage(const std::string& text) override;
    void ReplaceLastMessage(const std::string& text) override;
    MessageButton ShowMessage(const std::string& text, const std::string& caption,
                              MessageKind kind) override;
    MessageButton ShowDetailedMessage(const std::string& text, const std::string& caption,
                                      MessageKind kind, const std::string& detail) override;
    void AddDetail(const std::string& detail) override;
    void SetProgress(int percent) override;
    void SetByteProgress(std::size_t done, std::size_t total) override;
    void EndOperation() override;
    std::optional<std::string> ChooseScriptFile() override;
    bool StopRequested() override { return options_.stopRequested(); }

    // Writes the last line in its final form; called once the operation is over.
    void Finish();
    bool EndedSuccessfully() const { return lastLine_ == "Operation Ended Successfully"; }
    // The engine came to saving the script of Script File mode.
    bool ScriptFileAsked() const { return scriptFileAsked_; }

  private:
    void DrawLastLine();
    void WriteJson(const std::string& event,
                   const std::vector<std::pair<std::string, std::string>>& fields);
    void WriteOut(const std::string& text);
    int Columns() const;
    void PrintLastLine();
    std::string ReadAnswer();

    Options options_;
    std::FILE* out_;
    std::FILE* err_;
    std::FILE* in_;
    std::optional<std::string> pending_; // the last line, not yet final
    std::string lastLine_;
    int progress_ = 0;
    std::optional<ByteProgress> bytes_; // of the activity on the last line
    std::chrono::steady_clock::time_point bytesSince_;
    std::size_t bytesAtFirst_ = 0;
    bool scriptFileAsked_ = false;
    bool outputLost_ = false;
};
