#include "HeadlessLogger.h"

#include "LoggerHost.h"
#include "StopSignals.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

// Called from the add-in's thread as well as the main one.
void PrintLine(int level, std::string_view module, std::string_view text) {
    char number[16];
    int length = std::snprintf(number, sizeof number, "%d\t", level);
    flockfile(stdout);
    fwrite_unlocked(number, 1, static_cast<std::size_t>(length), stdout);
    fwrite_unlocked(module.data(), 1, module.size(), stdout);
    putc_unlocked('\t', stdout);
    fwrite_unlocked(text.data(), 1, text.size(), stdout);
    putc_unlocked('\n', stdout);
    funlockfile(stdout);
}

void Complain(const std::string& text) {
    std::fprintf(stderr, "zelto-logger: %s\n", text.c_str());
}

} // namespace

int RunHeadless(const HeadlessOptions& options) {
    LoggerHost host(PrintLine);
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
        QCoreApplication::exec();
    }
    host.Stop();
    std::fflush(stdout);
    return status;
}
