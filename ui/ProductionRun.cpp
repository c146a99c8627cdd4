/*
 * Runs a set of boards side by side, each through a child process whose output is read over pipes.
 * A single-threaded loop polls the pipes, passes signals on, follows the running boards, starts
 * due retries and redraws the terminal rows. A board counts as running while it holds a process;
 * the end of an attempt sets its result, reports it, and either schedules a retry or counts the
 * board as ended. Under --wait the boards come from ports that appear, otherwise from the plan.
 * Once a stop time is set, ended boards are not retried and no new port is taken up.
 */
#include "ui/ProductionRun.h"

#include "ui/AdapterIdentity.h"
#include "ui/BoardProcess.h"
#include "ui/BoardProgress.h"
#include "ui/BoardReport.h"
#include "ui/BoardRows.h"
#include "ui/ImageFacts.h"
#include "ui/SerialNumbers.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr auto kRetryPause = std::chrono::milliseconds(500);
// A board's run stops within a second of a signal; one that has not ended well after that
// hangs, and is killed so that it cannot hold up the end of the others.
constexpr auto kStopGrace = std::chrono::seconds(3);

volatile std::sig_atomic_t signalsReceived = 0;
volatile std::sig_atomic_t lastSignal = 0;

// The number is stored before the count goes up, so a loop that sees the new count also finds a
// signal to pass on. Nothing more is done here, as little else is allowed in a signal handler.
void Catch(int signal) {
    lastSignal = signal;
    signalsReceived = signalsReceived + 1;
}

// Unlike a single board's run, every signal is caught here and passed on to each board: the
// first stops them at their next safe point, a second ends them as it ends a single run.
class ForwardedSignals {
  public:
    ForwardedSignals() {
        struct sigaction action {};
        action.sa_handler = Catch;
        sigemptyset(&action.sa_mask);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaction(signal, &action, &previous_[signal]);
        // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with an error
        // instead of ending this process and leaving the boards without their parent.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &previous_[SIGPIPE]);
    }
    ~ForwardedSignals() {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaction(signal, &previous_[signal], nullptr);
    }

  private:
    // Indexed by signal number; the destructor restores exactly the slots that the constructor
    // filled.
    struct sigaction previous_[NSIG] {};
};

// UTC without colons or spaces, so that it can be part of a file name.
std::string TimeStamp(std::chrono::system_clock::time_point time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// A board's name as a file name: /dev/ttyUSB0 is dev_ttyUSB0.
std::string FileNameOf(const std::string& board) {
    std::string name;
    for (char c : board)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ? c : '_';
    // The leading slash of a device path has become an underscore by now and is dropped here. A
    // name of nothing but underscores ends up empty.
    name.erase(0, name.find_first_not_of('_'));
    return name;
}

// The stop signals are tested before a crash is reported: status 143, which is 128 plus 15 for
// SIGTERM, gives "interrupted" even if the process counts as crashed. Must be called while the
// board's process object still exists.
std::string ResultOf(const BoardProcess& process, int status) {
    if (status == 0)
        return "passed";
    // The stop signals are the ones this run passes on (to every board, or to the others once
    // one has bad arguments): a board they end before its handlers are up did not crash.
    bool stopped = status == 128 + SIGINT || status == 128 + SIGTERM || status == 128 + SIGHUP;
    if (process.Crashed() && !stopped)
        return "crashed";
    if (stopped)
        return "interrupted";
    return status == 2 ? "bad arguments" : "failed";
}

// One place on the line. Between attempts the process is null but progress and result stay, so the
// row can still show how the last attempt went.
struct Board {
    explicit Board(BoardTarget from) : target(std::move(from)) {}

    BoardTarget target;
    int attempt = 0;
    std::unique_ptr<BoardProcess> process;
    std::unique_ptr<BoardProgress> progress;
    std::chrono::system_clock::time_point start;
    AdapterIdentity adapter;
    std::string result; // of the last attempt that ended
    // Without --log-dir it is never opened, and what is written to it goes nowhere.
    std::ofstream log;  // its progress list under --log-dir
    // Set only during the pause before a retry; the board is not Running() then, yet the run must
    // not finish.
    std::optional<Clock::time_point> retryAt;
    std::optional<std::uint64_t> serialNumber; // taken for the attempt under way
    bool Running() const { return process != nullptr; }
};

class ProductionRun {
  public:
    ProductionRun(const ProductionPlan& plan, std::FILE* out, std::FILE* err)
        : plan_(plan), out_(out), err_(err) {
        const char* term = std::getenv("TERM");
        live_ = isatty(fileno(out)) && !(term && std::string(term) == "dumb");
    }

    int Run();

  private:
    bool Prepare();
    void Start(Board& board);
    void Follow(Board& board);
    void EndAttempt(Board& board, int status);
    void PassSignalsOn();
    void WatchPorts();
    void Redraw(bool force);
    std::string NumberedImage(Board& board);
    void Say(const std::string& board, const std::string& line, std::FILE* stream);
    bool AnyRunning() const;
    bool Finished() const;
    int ExitStatus() const;

    const ProductionPlan& plan_;
    std::FILE* out_;
    std::FILE* err_;
    // True when out_ is a terminal that can move its cursor; then rows are redrawn in place
    // instead of lines being printed one after another.
    bool live_ = false;
    // Held by pointer so that a Board stays at its address when --wait adds another one.
    std::vector<std::unique_ptr<Board>> boards_;
    // Ports whose board has ended but is still plugged in; without this set the finished board
    // would be started again at once.
    std::set<std::string> waitingForRemoval_;
    std::string workFolder_;
    ImageFacts image_;
    BoardReport report_;
    std::optional<SerialNumberStore> serialNumbers_;
    // How many of the received signals have been dealt with; compared with signalsReceived to
    // notice new ones.
    int forwarded_ = 0;
    // Set by a signal or by a serial number that could not be had. It also starts the grace period
    // after which boards still running are killed.
    std::optional<Clock::time_point> stoppedAt_;
    // Rows on the terminal directly above the cursor; 0 when there is nothing to draw over.
    std::size_t drawnRows_ = 0;
    Clock::time_point lastDraw_{};
    // Counts boards, not attempts: an attempt that will be retried does not add to it.
    int boardsEnded_ = 0;
    bool badArguments_ = false;
};

// The work folder comes first because reading the image needs it. On false the reason has been
// printed and no board has been started.
bool ProductionRun::Prepare() {
    std::string error;
    // A writable array, since mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/corvane-production-XXXXXX";
    if (const char* made = mkdtemp(folder))
        workFolder_ = made;
    if (!report_.Open(plan_.reportPath, error) ||
        (!plan_.hexPath.empty() && !ReadImageOnce(plan_.hexPath, workFolder_, image_, error))) {
        std::fprintf(err_, "corvane-cli: %s\n", error.c_str());
        return false;
    }
    std::error_code made;
    // create_directories also returns false when the folder already exists, so only false together
    // with an error code is a failure.
    if (!plan_.logDir.empty() && !std::filesystem::create_directories(plan_.logDir, made) && made) {
        std::fprintf(err_, "corvane-cli: cannot make %s: %s\n", plan_.logDir.c_str(),
                     made.message().c_str());
        return false;
    }
    if (plan_.serialNumber)
        serialNumbers_.emplace(plan_.serialNumberFile, *plan_.serialNumber);
    for (const BoardTarget& target : plan_.boards)
        boards_.push_back(std::make_unique<Board>(target));
    return true;
}

// Begins the next attempt with fresh progress and a new process. If no numbered image can be made
// it returns without a process, leaving the board not running with the result that NumberedImage
// set.
void ProductionRun::Start(Board& board) {
    ++board.attempt;
    board.retryAt.reset();
    board.start = std::chrono::system_clock::now();
    board.progress = std::make_unique<BoardProgress>(Clock::now());
    board.adapter =
        board.target.jtagDriver.empty() ? IdentifyAdapter(board.target.port) : AdapterIdentity{};
    std::vector<std::string> arguments = plan_.sharedArguments;
    // The JSON lines asked for here are what Follow feeds to the board's progress.
    arguments.insert(arguments.end(), {"--port", board.target.port, "--format", "json"});
    if (!board.target.jtagDriver.empty())
        arguments.insert(arguments.end(), {"--jtag-driver", board.target.jtagDriver});
    // With serial numbers every board needs an image of its own; without them all boards share the
    // one copy made in Prepare.
    if (plan_.serialNumber) {
        std::string hex = NumberedImage(board);
        if (hex.empty())
            return;
        arguments.insert(arguments.end(), {"--hex", hex});
    } else if (!image_.copyPath.empty()) {
        arguments.insert(arguments.end(), {"--hex", image_.copyPath});
    }
    if (!plan_.logDir.empty()) {
        // The attempt number keeps a retry from overwriting the files of the attempt before it:
        // the second attempt on /dev/ttyUSB0 logs to dev_ttyUSB0-TIME-2.log, with a .btsnoop file
        // beside it.
        std::string stem = plan_.logDir + "/" + FileNameOf(board.target.Label()) + "-" +
                           TimeStamp(board.start) + "-" + std::to_string(board.attempt);
        arguments.insert(arguments.end(), {"--hci-log", stem + ".btsnoop"});
        board.log = std::ofstream(stem + ".log");
    }
    board.process = std::make_unique<BoardProcess>(arguments);
}

// The image with the board's own serial number; empty when no number could be had, which
// stops the run: no board goes on without one.
std::string ProductionRun::NumberedImage(Board& board) {
    std::string error;
    // Taken anew for each attempt, because EndAttempt gives back the number of one that did not
    // pass.
    board.serialNumber = serialNumbers_->Take(error);
    std::string path = workFolder_ + "/" + FileNameOf(board.target.Label()) + ".hex";
    std::ofstream file(path);
    if (board.serialNumber)
        file << WithSerialNumber(image_.text, *plan_.serialNumber, *board.serialNumber);
    // Closing writes out what is still buffered, so only after it does the stream's state tell
    // whether the whole image reached the file.
    file.close();
    if (board.serialNumber && !file)
        error = "cannot write " + path;
    if (!board.serialNumber || !file) {
        // Said before GiveBack, which may put a message of its own into the same string.
        Say(board.target.Label(), "corvane-cli: " + error, err_);
        if (board.serialNumber)
            serialNumbers_->GiveBack(*board.serialNumber, error);
        board.serialNumber.reset();
        board.result = "failed";
        stoppedAt_ = Clock::now();
        return {};
    }
    return path;
}

// Prints a line for one board without damaging the live rows. The stream given matters only when
// the output is not live.
void ProductionRun::Say(const std::string& board, const std::string& line, std::FILE* stream) {
    std::string text = board + ": " + line + "\n";
    if (live_ && drawnRows_ > 0) {
        // Above the rows, which are drawn again below it.
        std::fprintf(out_, "\033[%zuA\r\033[J", drawnRows_);
        // Tells the next Redraw not to move up, or it would draw over the line printed here.
        drawnRows_ = 0;
        std::fflush(out_);
    }
    // Live output sends errors to out_ as well, as text from a second stream would shift the rows
    // unnoticed.
    std::fputs(text.c_str(), live_ ? out_ : stream);
    std::fflush(live_ ? out_ : stream);
}

void ProductionRun::Follow(Board& board) {
    std::vector<std::string> outLines, errLines;
    board.process->ReadOutput(outLines, errLines);
    for (const std::string& line : outLines)
        board.progress->Take(line, Clock::now());
    // Live rows already show the progress, so these lines then go only to the log; error lines
    // below are shown either way.
    for (const std::string& line : board.progress->TakeFinalLines()) {
        board.log << line << "\n" << std::flush;
        if (!live_)
            Say(board.target.Label(), line, out_);
    }
    for (const std::string& line : errLines) {
        board.log << line << "\n" << std::flush;
        Say(board.target.Label(), line, err_);
    }
    // A process can end with output still in its pipes. Waiting for both conditions keeps its last
    // lines, which often tell why it failed. EndAttempt destroys the process, so nothing may use
    // it afterwards.
    if (std::optional<int> status = board.process->Ended(); status && board.process->OutputClosed())
        EndAttempt(board, *status);
}

void ProductionRun::EndAttempt(Board& board, int status) {
    // Ending the progress comes before the last lines are taken, so that lines completed by the
    // end are logged too.
    board.progress->End(Clock::now());
    for (const std::string& line : board.progress->TakeFinalLines()) {
        board.log << line << "\n";
        if (!live_)
            Say(board.target.Label(), line, out_);
    }
    board.log.close();
    board.result = ResultOf(*board.process, status);
    badArguments_ = badArguments_ || status == 2;
    BoardAttempt attempt{board.target.Label(), board.target.port,
                         board.adapter,        board.attempt,
                         board.start,          std::chrono::system_clock::now(),
                         board.result,         status,
                         board.serialNumber};
    // Reported before a retry is considered, so each attempt that ran has its own entry.
    report_.AddAttempt(attempt, *board.progress, image_, plan_.flashType, plan_.sequence);
    std::string error;
    // Only a passed board uses its number up; a retry takes one again in Start.
    if (board.serialNumber && board.result != "passed" &&
        !serialNumbers_->GiveBack(*board.serialNumber, error))
        Say(board.target.Label(), "corvane-cli: " + error, err_);
    board.serialNumber.reset();
    board.process.reset();
    // Only "failed" is retried, not a crash, an interruption or bad arguments. With 2 retries,
    // attempts 1 and 2 may be followed by another and attempt 3 is the last.
    if (board.result == "failed" && board.attempt <= plan_.retries && !stoppedAt_) {
        Say(board.target.Label(),
            "failed; retry " + std::to_string(board.attempt) + " of " +
                std::to_string(plan_.retries),
            err_);
        board.retryAt = Clock::now() + kRetryPause;
        return;
    }
    ++boardsEnded_;
    if (plan_.wait)
        waitingForRemoval_.insert(board.target.port);
}

void ProductionRun::PassSignalsOn() {
    // Read once, so a signal that arrives during this call is still seen as new by the next one.
    int received = signalsReceived;
    if (received > forwarded_) {
        forwarded_ = received;
        // A further signal starts the grace period afresh.
        stoppedAt_ = Clock::now();
        for (auto& board : boards_) {
            // A board pausing before a retry has no process to signal; dropping the retry is what
            // stops it.
            board->retryAt.reset();
            if (board->Running())
                board->process->Signal(lastSignal);
        }
    }
    if (stoppedAt_ && Clock::now() - *stoppedAt_ > kStopGrace)
        for (auto& board : boards_)
            if (board->Running())
                board->process->Signal(SIGKILL);
}

// --wait: a port that appears starts its board; one whose board ended must go away first.
void ProductionRun::WatchPorts() {
    std::vector<std::string> present = MatchingPorts(plan_.pattern);
    // Done even while stopping, and before any start: a port that is gone now may take a new board
    // when it comes back.
    std::erase_if(waitingForRemoval_, [&](const std::string& port) {
        return std::find(present.begin(), present.end(), port) == present.end();
    });
    if (stoppedAt_)
        return;
    for (const std::string& port : present) {
        // Running boards count as if ended, so no more are started than needed: with a count of 5,
        // 3 ended and 2 running, a new port is left alone.
        if (plan_.count > 0 && boardsEnded_ + static_cast<int>(std::count_if(
                                                  boards_.begin(), boards_.end(),
                                                  [](const auto& b) { return b->Running(); })) >=
                                   plan_.count)
            return;
        if (waitingForRemoval_.contains(port))
            continue;
        auto known = std::find_if(boards_.begin(), boards_.end(),
                                  [&](const auto& b) { return b->target.port == port; });
        if (known == boards_.end()) {
            boards_.push_back(std::make_unique<Board>(BoardTarget{port, {}}));
            // Adding to the vector may have moved its elements, so the iterator from the search is
            // no longer valid.
            known = boards_.end() - 1;
        } else if ((*known)->Running() || (*known)->retryAt) {
            continue;
        } else {
            (*known)->attempt = 0; // another board on the same port
        }
        Start(**known);
    }
}

// Draws all rows over the previous ones, at most every 200 ms unless forced.
void ProductionRun::Redraw(bool force) {
    if (!live_ || (!force && Clock::now() - lastDraw_ < kRedrawEvery))
        return;
    lastDraw_ = Clock::now();
    winsize size{};
    // Falls back to 80 columns when the terminal does not tell its width.
    int width = ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    std::string text = drawnRows_ > 0 ? "\033[" + std::to_string(drawnRows_) + "A" : "";
    for (const auto& board : boards_) {
        BoardRow row;
        row.board = board->target.Label();
        if (board->progress) {
            const BoardProgress& progress = *board->progress;
            row.device = progress.DeviceLine();
            row.phase = progress.PhaseName();
            row.percent = progress.Percent();
            // The time of an ended board stands still at the start of its last phase instead of
            // counting on.
            auto end = board->Running() ? Clock::now() : progress.PhaseStart();
            row.elapsedSeconds = std::chrono::duration<double>(end - progress.Start()).count();
            double inPhase =
                std::chrono::duration<double>(Clock::now() - progress.PhaseStart()).count();
            bool movesImage = row.phase.starts_with("Programming") ||
                              row.phase.starts_with("Verifying") ||
                              row.phase.starts_with("Loading");
            // The average rate over the phase so far, left out for the first 0.2 seconds, when
            // dividing by so short a time would give wild figures. An image of 200000 bytes at 50
            // percent after 4 seconds gives 25000 bytes per second.
            if (board->Running() && movesImage && inPhase > 0.2)
                row.bytesPerSecond = image_.dataBytes * row.percent / 100.0 / inPhase;
        }
        row.result = board->Running() ? "" : board->result.empty() ? "waiting" : board->result;
        if (board->progress && !board->progress->FailingLine().empty())
            row.phase = board->progress->FailingLine();
        if (row.result == "passed")
            row.percent = 100;
        // Replaces the "failed" of the attempt before, which is not final yet.
        if (board->retryAt)
            row.result = "retrying";
        text += "\r\033[K" + FormatBoardRow(row, width) + "\n";
    }
    // Boards added later make the next drawing taller; it moves up by this count and the extra
    // rows extend it downwards.
    drawnRows_ = boards_.size();
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

// A pending retry counts as running, or the run would finish during the pause before it.
bool ProductionRun::AnyRunning() const {
    return std::any_of(boards_.begin(), boards_.end(),
                       [](const auto& b) { return b->Running() || b->retryAt; });
}

bool ProductionRun::Finished() const {
    if (AnyRunning())
        return false;
    // Without --wait the run is over once nothing runs. With it, idle moments between boards are
    // normal, and only a stop, bad arguments or the reached count end it; a count of 0 sets no
    // limit.
    if (!plan_.wait || stoppedAt_ || badArguments_)
        return true;
    return plan_.count > 0 && boardsEnded_ >= plan_.count;
}

int ProductionRun::ExitStatus() const {
    // Comes first because the other boards are then stopped by SIGTERM and would otherwise decide
    // the status.
    if (badArguments_)
        return 2;
    // A board with no result never ended an attempt and does not count against the run.
    bool allPassed = std::all_of(boards_.begin(), boards_.end(), [](const auto& b) {
        return b->result == "passed" || b->result.empty();
    });
    // A signal that stopped no board (under --wait, between boards) leaves the results' status.
    if (stoppedAt_ && !allPassed)
        return 128 + lastSignal;
    return allPassed ? 0 : 1;
}

int ProductionRun::Run() {
    if (!Prepare())
        return 1;
    // Under --wait the boards are started by WatchPorts inside the loop instead.
    if (!plan_.wait)
        for (auto& board : boards_)
            Start(*board);
    while (!Finished()) {
        std::vector<pollfd> fds;
        for (auto& board : boards_)
            if (board->Running())
                for (int fd : {board->process->OutputFd(), board->process->ErrorFd()})
                    if (fd >= 0)
                        fds.push_back({fd, POLLIN, 0});
        // The timeout of 100 ms lets ended processes, due retries and new ports be noticed without
        // any output. With no descriptors the call is simply a short sleep.
        poll(fds.data(), fds.size(), 100);
        PassSignalsOn();
        for (auto& board : boards_) {
            if (board->Running())
                Follow(*board);
            else if (board->retryAt && Clock::now() >= *board->retryAt)
                Start(*board);
        }
        // The shared arguments go to every board, so one that rejects its arguments stops the
        // others too.
        if (badArguments_)
            for (auto& board : boards_)
                if (board->Running())
                    board->process->Signal(SIGTERM);
        // Comes after the loops over boards_, because it may add to that vector.
        if (plan_.wait)
            WatchPorts();
        Redraw(false);
    }
    // Forced, so that the final results show even if the last drawing was a moment ago.
    Redraw(true);
    std::vector<std::string> passed, failed;
    for (const auto& board : boards_)
        if (!board->result.empty())
            (board->result == "passed" ? passed : failed).push_back(board->target.Label());
    std::string names;
    for (const std::string& name : failed)
        names += (names.empty() ? ": " : ", ") + name;
    std::fprintf(out_, "corvane-cli: %zu passed, %zu failed%s\n", passed.size(), failed.size(),
                 names.c_str());
    std::fflush(out_);
    report_.AddSummary(passed, failed);
    // Only now, with no board running, can the images in it go: the processes were given paths
    // into this folder.
    std::filesystem::remove_all(workFolder_);
    return ExitStatus();
}

} // namespace

int RunProductionLine(const ProductionPlan& plan, std::FILE* out, std::FILE* err) {
    // Declared first, so the handlers are in place before a board starts and are restored only
    // after the run is gone.
    ForwardedSignals forwarding;
    ProductionRun run(plan, out, err);
    return run.Run();
}
