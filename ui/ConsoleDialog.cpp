#include "ui/ConsoleDialog.h"

#include "ui/ProgressJsonLines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>

namespace {

// A rate taken over less time than this says little.
constexpr std::chrono::milliseconds kRateAfter(250);
constexpr int kDefaultColumns = 80;

// The percentage a line ends with ("Programming 45%"), if any.
std::optional<int> PercentAtEnd(const std::string& line) {
    if (line.empty() || line.back() != '%')
        return std::nullopt;
    std::size_t end = line.size() - 1;
    std::size_t start = end;
    // Takes at most three digits, so stoi cannot overflow: "100%" gives 100 and "1234%" gives 234.
    // A percent sign without a digit right before it gives nothing.
    while (start > 0 && end - start < 3 &&
           std::isdigit(static_cast<unsigned char>(line[start - 1])))
        --start;
    if (start == end)
        return std::nullopt;
    return std::stoi(line.substr(start, end - start));
}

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
    if (options_.jsonLines)
        WriteJson("clear", {});
    if (options_.liveOutput && pending_)
        WriteOut("\r\033[K");
    pending_.reset();
    SetProgress(0);
}

// A line is final once another follows it; only the last one may still change.
void ConsoleDialog::AddMessage(const std::string& text) {
    if (options_.jsonLines)
        WriteJson("line", {{"text", text}});
    PrintLastLine();
    progress_ = 0;
    bytes_.reset();
    pending_ = text;
    lastLine_ = text;
    DrawLastLine();
}

void ConsoleDialog::ReplaceLastMessage(const std::string& text) {
    if (options_.jsonLines)
        WriteJson("update", {{"text", text}});
    pending_ = text;
    lastLine_ = text;
    DrawLastLine();
}

void ConsoleDialog::PrintLastLine() {
    if (!pending_ || options_.jsonLines)
        return;
    WriteOut((options_.liveOutput ? "\r\033[K" : "") + *pending_ + "\n");
    pending_.reset();
}

int ConsoleDialog::Columns() const {
    if (options_.columns > 0)
        return options_.columns;
    winsize size{};
    if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return kDefaultColumns;
}

// The line and its bar stay short of the last column, so that no redraw wraps. A line that
// carries its own percentage sets the bar: the engine moves the bar just before it rewrites
// the line, and a new activity starts before its first step moves the bar.
void ConsoleDialog::DrawLastLine() {
    if (!options_.liveOutput || !pending_)
        return;
    auto width = static_cast<std::size_t>(std::max(Columns() - 1, 1));
    std::string line = pending_->substr(0, width);
    std::optional<int> own = PercentAtEnd(line);
    int percent = own.value_or(progress_);
    if (percent > 0 && percent < 100)
        line += ProgressTail(percent, own.has_value(), bytes_, width - line.size());
    WriteOut("\r\033[K" + line);
}

// The rate counts from the first report of the activity, so that what came before it (the
// reading of the file) does not slow it.
void ConsoleDialog::SetByteProgress(std::size_t done, std::size_t total) {
    auto now = options_.now();
    if (!bytes_) {
        bytesSince_ = now;
        bytesAtFirst_ = done;
    }
    std::chrono::duration<double> elapsed = now - bytesSince_;
    double rate = elapsed >= kRateAfter && done > bytesAtFirst_
                      ? static_cast<double>(done - bytesAtFirst_) / elapsed.count()
                      : 0;
    bytes_ = ByteProgress{done, total, rate};
}

// A reader that went away (the end of a pipe closed, the terminal hung up) fails the writes:
// the operation goes on without its progress lines, and standard error says so once.
void ConsoleDialog::WriteOut(const std::string& text) {
    if (outputLost_)
        return;
    errno = 0;
    std::fputs(text.c_str(), out_);
    if (std::fflush(out_) == 0 && !std::ferror(out_))
        return;
    outputLost_ = true;
    std::fprintf(err_,
                 "corvane-cli: cannot write the progress lines to standard output (%s); the "
                 "operation goes on without them\n",
                 std::strerror(errno != 0 ? errno : EIO));
    std::fflush(err_);
}

void ConsoleDialog::WriteJson(const std::string& event,
                              const std::vector<std::pair<std::string, std::string>>& fields) {
    WriteOut(ProgressJsonLine(event, fields));
}

void ConsoleDialog::SetProgress(int percent) {
    if (options_.jsonLines && percent != progress_)
        WriteJson("progress", {{"percent", std::to_string(percent)}});
    progress_ = percent;
    DrawLastLine();
}

void ConsoleDialog::EndOperation() {}

// Must be called at the end, since the last line has no successor that would print it.
void ConsoleDialog::Finish() {
    PrintLastLine();
}

// Waits for the answer in slices, so that a request to stop is not held up by the question.
std::string ConsoleDialog::ReadAnswer() {
    pollfd input{fileno(in_), POLLIN, 0};
    // poll returns 0 after 100 ms without input, and the stop request is checked then. Input, end
    // of file or an error ends the loop and leaves the rest to fgets.
    while (poll(&input, 1, 100) == 0) {
        if (StopRequested())
            return {};
    }
    char line[64] = {};
    // End of input gives an empty answer, as a stop does, and ShowDetailedMessage takes that as
    // No.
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
        WriteOut("\r\033[K");
    if (options_.jsonLines)
        WriteJson("message", {{"kind", KindName(kind)}, {"text", text}, {"detail", detail}});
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
    if (options_.jsonLines)
        WriteJson("detail", {{"text", detail}});
    if (options_.liveOutput && pending_)
        WriteOut("\r\033[K");
    std::fprintf(err_, "corvane-cli: %s\n", detail.c_str());
    std::fflush(err_);
    DrawLastLine();
}

std::optional<std::string> ConsoleDialog::ChooseScriptFile() {
    // Records that a script was asked for, whether or not the options name one.
    scriptFileAsked_ = true;
    return options_.scriptFile;
}
