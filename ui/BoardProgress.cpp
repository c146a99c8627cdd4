#include "ui/BoardProgress.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <regex>

std::optional<int> PercentOf(const std::string& line) {
    static const std::regex kPercent(R"((\d{1,3})%$)");
    std::smatch match;
    if (!std::regex_search(line, match, kPercent))
        return std::nullopt;
    return std::stoi(match[1]);
}

std::string PhaseOf(const std::string& line) {
    static const std::regex kTail(R"([\s-]*\d{1,3}%$)");
    return std::regex_replace(line, kTail, "");
}

void BoardProgress::Take(const std::string& jsonLine, Clock::time_point now) {
    QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(jsonLine)).object();
    std::string event = object.value("event").toString().toStdString();
    std::string text = object.value("text").toString().toStdString();
    if (object.isEmpty()) {
        NewLine(jsonLine, now);
    } else if (event == "line") {
        NewLine(text, now);
    } else if (event == "update") {
        if (PhaseOf(text) != PhaseOf(lastLine_))
            ClosePhase(now);
        pending_ = text;
        lastLine_ = text;
        percent_ = PercentOf(text).value_or(percent_);
    } else if (event == "progress") {
        percent_ = object.value("percent").toInt();
    } else if (event == "detail") {
        detail_ = text;
    } else if (event == "message" && object.value("kind").toString() == "Error") {
        detail_ = object.value("detail").toString().isEmpty()
                      ? text
                      : text + ": " + object.value("detail").toString().toStdString();
    }
}

void BoardProgress::NewLine(const std::string& text, Clock::time_point now) {
    ClosePhase(now);
    if (pending_)
        finalLines_.push_back(*pending_);
    if (text == "Operation failed" && failingLine_.empty())
        failingLine_ = lastLine_;
    static const std::regex kVersion(R"( Version \d+\.\d+)");
    if (deviceLine_.empty() && std::regex_search(text, kVersion))
        deviceLine_ = text;
    pending_ = text;
    lastLine_ = text;
    percent_ = PercentOf(text).value_or(0);
}

void BoardProgress::ClosePhase(Clock::time_point now) {
    if (!lastLine_.empty())
        phases_.push_back(
            {PhaseOf(lastLine_), std::chrono::duration<double>(now - phaseStart_).count()});
    phaseStart_ = now;
}

void BoardProgress::End(Clock::time_point now) {
    if (pending_)
        finalLines_.push_back(*pending_);
    pending_.reset();
    ClosePhase(now);
}

std::vector<std::string> BoardProgress::TakeFinalLines() {
    std::vector<std::string> lines;
    lines.swap(finalLines_);
    return lines;
}

std::string BoardProgress::PhaseName() const {
    return PhaseOf(lastLine_);
}
