#include "ConsoleDialog.h"

#include <cctype>
#include <poll.h>

namespace {

constexpr int kBarWidth = 30;

const char* KindName(MessageKind kind) {
    switch (kind) {
    case MessageKind::Warning:
        return "Warning";
    case MessageKind::Error:
        return "Error";
    case MessageKind::Question:
        return "Question";
    default:
        return "Information";
    }
}

} // namespace

ConsoleDialog::ConsoleDialog(Options options, std::FILE* out, std::FILE* err, std::FILE* in)
    : options_(std::move(options)), out_(out), err_(err), in_(in) {}

bool ConsoleDialog::GetParameters(OperationParameters& parameters) {
    parameters = options_.parameters;
    return true;
}

void ConsoleDialog::ClearMessages() {
    if (options_.liveOutput && pending_)
        std::fputs("\r\033[K", out_);
    pending_.reset();
    SetProgress(0);
}

// A line is final once another follows it; only the last one may still change.
void ConsoleDialog::AddMessage(const std::string& text) {
    PrintLastLine();
    pending_ = text;
    lastLine_ = text;
    DrawLastLine();
}

void ConsoleDialog::ReplaceLastMessage(const std::string& text) {
    pending_ = text;
    lastLine_ = text;
    DrawLastLine();
}

void ConsoleDialog::PrintLastLine() {
    if (!pending_)
        return;
    if (options_.liveOutput)
        std::fputs("\r\033[K", out_);
    std::fprintf(out_, "%s\n", pending_->c_str());
    std::fflush(out_);
    pending_.reset();
}

void ConsoleDialog::DrawLastLine() {
    if (!options_.liveOutput || !pending_)
        return;
    std::fprintf(out_, "\r\033[K%s", pending_->c_str());
    if (progress_ > 0 && progress_ < 100) {
        int filled = progress_ * kBarWidth / 100;
        std::fprintf(out_, "  [%s%s] %d%%", std::string(filled, '#').c_str(),
                     std::string(kBarWidth - filled, '-').c_str(), progress_);
    }
    std::fflush(out_);
}

void ConsoleDialog::SetProgress(int percent) {
    progress_ = percent;
    DrawLastLine();
}

void ConsoleDialog::EndOperation() {}

void ConsoleDialog::Finish() {
    PrintLastLine();
}

// Waits for the answer in slices, so that a request to stop is not held up by the question.
std::string ConsoleDialog::ReadAnswer() {
    pollfd input{fileno(in_), POLLIN, 0};
    while (poll(&input, 1, 100) == 0) {
        if (StopRequested())
            return {};
    }
    char line[64] = {};
    if (!std::fgets(line, sizeof line, in_))
        return {};
    std::string answer = line;
    for (char& c : answer)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer;
}

MessageButton ConsoleDialog::ShowMessage(const std::string& text, const std::string& caption,
                                         MessageKind kind) {
    return ShowDetailedMessage(text, caption, kind, {});
}

MessageButton ConsoleDialog::ShowDetailedMessage(const std::string& text, const std::string&,
                                                 MessageKind kind, const std::string& detail) {
    if (options_.liveOutput && pending_)
        std::fputs("\r\033[K", out_);
    std::fflush(out_);
    std::fprintf(err_, "%s: %s\n", KindName(kind), text.c_str());
    if (!detail.empty())
        std::fprintf(err_, "corvane-cli: %s\n", detail.c_str());
    MessageButton button = MessageButton::Ok;
    if (kind == MessageKind::Question) {
        button = options_.answer.value_or(MessageButton::No);
        if (!options_.answer && options_.interactive) {
            std::fputs("[y/N] ", err_);
            std::string answer = ReadAnswer();
            button = answer.starts_with("y") ? MessageButton::Yes : MessageButton::No;
        }
    } else if (options_.interactive && !options_.answer) {
        std::fputs("(press Enter to go on) ", err_);
        ReadAnswer();
    }
    std::fflush(err_);
    DrawLastLine();
    return button;
}

void ConsoleDialog::AddDetail(const std::string& detail) {
    if (options_.liveOutput && pending_)
        std::fputs("\r\033[K", out_);
    std::fflush(out_);
    std::fprintf(err_, "corvane-cli: %s\n", detail.c_str());
    std::fflush(err_);
    DrawLastLine();
}

std::optional<std::string> ConsoleDialog::ChooseScriptFile() {
    scriptFileAsked_ = true;
    return options_.scriptFile;
}
