#include "logger/HeadlessLogger.h"

#include "logger/LevelNames.h"
#include "logger/LineOutput.h"
#include "logger/LinkEvents.h"
#include "logger/LoggerHost.h"
#include "logger/StopSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

void Complain(const std::string& text) {
    std::fprintf(stderr, "zelto-logger: %s\n", text.c_str());
}

// Opens every add-in's link; false when one could not be opened. A link whose target does not
// answer yet, with Auto Reconnect on, keeps trying: that is said once, and it counts as not up.
// The objects of each add-in take the targets in turn (LoggerHost::LoadRegistered).
bool OpenLinks(LoggerHost& host, const std::vector<std::string>& remotes,
               std::vector<LinkEvents::Start>& start) {
    bool opened = true;
    for (std::size_t i = 0; i < host.AddIns().size(); ++i) {
        auto& addIn = host.AddIns()[i];
        if (!addIn->Link()) {
            start.push_back(LinkEvents::Start::Closed);
            continue;
        }
        std::string remote = remotes.empty() ? std::string() : remotes[i % remotes.size()];
        if (remotes.size() > 1)
            addIn->NameTarget(remote);
        HRESULT result = addIn->Link()->Open(remote.c_str());
        start.push_back(LinkEvents::StartOf(result));
        if (FAILED(result)) {
            Complain(addIn->DisplayName() + ": cannot open the trace link: " + addIn->StatusText());
            opened = false;
        } else if (result == S_FALSE) {
            Complain(addIn->DisplayName() + ": waiting for the target (" + addIn->StatusText() +
                     "), Auto Reconnect is on");
        }
    }
    return opened;
}

// The buffer fills only at a high line rate; a slow target's lines, and the last ones of a
// burst, reach a terminal or a pipe within a moment all the same.
constexpr int FlushIntervalMs = 50;
// At the end, what a reader that stopped reading gets to take the last lines: the program
// ends within a moment of its stop all the same.
constexpr auto FinalWriteTime = std::chrono::milliseconds(500);

// The log file as the window writes it: the text form with the time, appended to.
int OpenLogFile(const std::string& path) {
    if (path.empty())
        return -1;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        Complain("cannot open the log file " + path + ": " + std::strerror(errno));
    return fd;
}

// Ends the output; false, said on standard error, when lines were lost.
bool FinishOutput(LineOutput& output, const std::string& name) {
    if (output.Finish())
        return true;
    Complain(output.Error() != 0
                 ? "cannot write the log lines to " + name + ": " + std::strerror(output.Error())
                 : name + " took no more lines; the last ones were not written");
    return false;
}

} // namespace

int RunHeadless(const HeadlessOptions& options) {
    int logFd = OpenLogFile(options.logFile);
    if (!options.logFile.empty() && logFd < 0)
        return 1;
    // The peer is the target as asked for; with the saved remote name it is left empty.
    const std::vector<std::string>& remotes = options.remotes;
    LineOutput output(STDOUT_FILENO, {options.form, options.timestamps, {}, options.time});
    std::optional<LineOutput> logFile;
    if (logFd >= 0)
        logFile.emplace(logFd, LineOutputOptions{LineForm::Text, true, {}});
    std::atomic<bool> traced{false};
    auto write = [&](std::string_view peer, int level, std::string_view module,
                     std::string_view text) {
        output.Write(level, module, text, peer);
        if (logFile)
            logFile->Write(level, module, text);
    };
    LoggerHost host(
        [&](std::size_t source, int level, std::string_view module, std::string_view text) {
            if (LinkEvents::TraceLine(level))
                traced.store(true, std::memory_order_relaxed);
            write(remotes.empty() ? std::string_view() : remotes[source % remotes.size()], level,
                  module, text);
        });
    std::vector<std::string> problems;
    host.LoadRegistered(problems, std::max<std::size_t>(1, remotes.size()));
    for (const std::string& problem : problems)
        Complain(problem);
    if (host.AddIns().empty()) {
        Complain("no add-in to load; register one with: zelto-logger --register "
                 "/path/to/libzeltotrace.so");
        return 1;
    }
    host.Start();
    std::string error;
    if (!host.SetRunFilters(options.filters, error)) {
        Complain(error);
        host.Stop();
        return 1;
    }
    std::vector<LinkEvents::Start> linksStart;
    int status = OpenLinks(host, remotes, linksStart) ? 0 : 1;
    if (status == 0) {
        StopSignals stop;
        QObject::connect(&stop, &StopSignals::stopRequested, qApp, &QCoreApplication::quit);
        if (options.seconds > 0)
            QTimer::singleShot(options.seconds * 1000, qApp, &QCoreApplication::quit);
        // Without a window nothing else would tell the user what became of the link: said on
        // standard error, and as the host's own line among the others.
        // How the links started is said among the lines only: standard error has had it, or a
        // run that goes as asked keeps it empty.
        bool started = false;
        LinkEvents events(
            host, linksStart, traced, [&](std::size_t source, const std::string& text) {
                if (started)
                    Complain(text);
                write(remotes.empty() ? std::string_view() : remotes[source % remotes.size()],
                      HostLevel, "", text);
            });
        started = true;
        QTimer push;
        QObject::connect(&push, &QTimer::timeout, [&] {
            output.Push();
            if (logFile)
                logFile->Push();
        });
        push.start(FlushIntervalMs);
        QCoreApplication::exec();
    }
    LineOutput::Clock::time_point end = LineOutput::Clock::now() + FinalWriteTime;
    output.EndBy(end);
    if (logFile)
        logFile->EndBy(end);
    host.Stop();
    if (!FinishOutput(output, "standard output"))
        status = 1;
    if (logFile && !FinishOutput(*logFile, "the log file " + options.logFile))
        status = 1;
    logFile.reset();
    if (logFd >= 0)
        close(logFd);
    return status;
}
