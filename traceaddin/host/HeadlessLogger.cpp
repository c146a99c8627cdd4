#include "HeadlessLogger.h"

#include "LineOutput.h"
#include "LoggerHost.h"
#include "StopSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

void Complain(const std::string& text) {
    std::fprintf(stderr, "zelto-logger: %s\n", text.c_str());
}

bool LinkUp(LoadedAddIn& addIn) {
    std::int32_t state = LinkDisconnected;
    return SUCCEEDED(addIn.Link()->GetState(&state)) && state == LinkConnected;
}

// Without a window nothing else would tell the user that the target went away (and, with
// Auto Reconnect, came back): say so on standard error when it happens.
void WatchLinks(LoggerHost& host, QTimer& timer, std::vector<bool>& up) {
    // Every link was open a moment ago, even if its target has closed it since.
    for (auto& addIn : host.AddIns())
        up.push_back(addIn->Link() != nullptr);
    QObject::connect(&timer, &QTimer::timeout, [&host, &up] {
        for (std::size_t i = 0; i < host.AddIns().size(); ++i) {
            LoadedAddIn& addIn = *host.AddIns()[i];
            if (!addIn.Link() || LinkUp(addIn) == up[i])
                continue;
            up[i] = !up[i];
            Complain(addIn.DisplayName() +
                     (up[i] ? ": the trace link is up again"
                            : ": the trace link is down: " + addIn.StatusText()));
        }
    });
    timer.start(250);
}

// The buffer fills only at a high line rate; a slow target's lines, and the last ones of a
// burst, reach a terminal or a pipe within a moment all the same.
constexpr int FlushIntervalMs = 50;

} // namespace

int RunHeadless(const HeadlessOptions& options) {
    LineOutput output(STDOUT_FILENO);
    LoggerHost host([&output](int level, std::string_view module, std::string_view text) {
        output.Write(level, module, text);
    });
    std::vector<std::string> problems;
    host.LoadRegistered(problems);
    for (const std::string& problem : problems)
        Complain(problem);
    if (host.AddIns().empty()) {
        Complain("no add-in to load; register one with: zelto-logger --register "
                 "/path/to/libzeltotrace.so");
        return 1;
    }
    host.Start();
    int status = 0;
    for (auto& addIn : host.AddIns()) {
        if (!addIn->Link())
            continue;
        if (FAILED(addIn->Link()->Open(options.remote.c_str()))) {
            Complain(addIn->DisplayName() + ": cannot open the trace link: " + addIn->StatusText());
            status = 1;
        }
    }
    if (status == 0) {
        StopSignals stop;
        QObject::connect(&stop, &StopSignals::stopRequested, qApp, &QCoreApplication::quit);
        if (options.seconds > 0)
            QTimer::singleShot(options.seconds * 1000, qApp, &QCoreApplication::quit);
        QTimer watch;
        std::vector<bool> linksUp;
        WatchLinks(host, watch, linksUp);
        QTimer flush;
        QObject::connect(&flush, &QTimer::timeout, [&output] { output.Flush(); });
        flush.start(FlushIntervalMs);
        QCoreApplication::exec();
    }
    host.Stop();
    if (!output.Flush()) {
        Complain(std::string("cannot write the log lines to standard output: ") +
                 std::strerror(output.Error()));
        status = 1;
    }
    return status;
}
