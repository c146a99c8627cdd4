#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What one board's run has shown so far, read from the JSON lines of its progress list.
class BoardProgress {
  public:
    using Clock = std::chrono::steady_clock;

    struct Phase {
        std::string name;
        double seconds = 0;
    };

    explicit BoardProgress(Clock::time_point start) : start_(start), phaseStart_(start) {}

    // One JSON line of the run; a line that is none is kept as a line of the list.
    void Take(const std::string& jsonLine, Clock::time_point now);
    // The run is over: the last line is final and its phase closed.
    void End(Clock::time_point now);

    // Lines that became final since the last call, in order.
    std::vector<std::string> TakeFinalLines();

    // The running line without its percentage ("Programming"), or the last one once ended.
    std::string PhaseName() const;
    int Percent() const { return percent_; }
    Clock::time_point PhaseStart() const { return phaseStart_; }
    Clock::time_point Start() const { return start_; }
    // "Veltra3 Version 2.01": the device family and version line, once the board answered.
    const std::string& DeviceLine() const { return deviceLine_; }
    const std::vector<Phase>& Phases() const { return phases_; }
    // The line that said what failed (the one before "Operation failed"), and the last detail
    // or error message.
    const std::string& FailingLine() const { return failingLine_; }
    const std::string& Detail() const { return detail_; }
    bool Succeeded() const { return lastLine_ == "Operation Ended Successfully"; }

  private:
    void NewLine(const std::string& text, Clock::time_point now);
    void ClosePhase(Clock::time_point now);

    Clock::time_point start_;
    Clock::time_point phaseStart_;
    std::optional<std::string> pending_;
    std::string lastLine_;
    std::vector<std::string> finalLines_;
    std::vector<Phase> phases_;
    std::string deviceLine_;
    std::string failingLine_;
    std::string detail_;
    int percent_ = 0;
};

// "Programming 45%" is the phase "Programming" at 45 percent; "Erasing - 100%" is "Erasing".
std::string PhaseOf(const std::string& line);
std::optional<int> PercentOf(const std::string& line);
