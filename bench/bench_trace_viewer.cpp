// zelto-logger's window as a viewer, each figure against its goal or a peer measured in the
// same run:
//  (1) the window (offscreen) fed by zelto-sim-target at full speed with a limit of 1,000,000
//      lines: lines shown per second, the event loop's stalls (longest and 99th percentile of
//      the gaps between 5 ms ticks; goal under 50 ms) beside the time the window's thread
//      itself ran in them, the peak memory and the memory sampled each second once the limit
//      was reached (goal: flat), bytes per stored line; a highlight rule colours the rows;
//  (2) the viewer's substring and regular-expression filters over the 1,000,000 stored lines
//      (goals 25 ms and 50 ms), against grep -c and grep -cE over the same lines saved as text;
//  (3) the timeline (drawn in the window during (1)) redrawn over 5,000,000 stored lines (goal
//      under 10 ms), against filling the same strip with one colour, the least a redraw does.
#include "logger/AddInRegistry.h"
#include "logger/HighlightRules.h"
#include "logger/LoggerWindow.h"
#include "logger/ReturnedMemory.h"
#include "logger/TimelineStrip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int DefaultSeconds = 30;
constexpr std::size_t MaxLines = 1'000'000;
constexpr int TickMs = 5;

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "bench_trace_viewer: %s\n", why.c_str());
    std::exit(1);
}

double ResidentMegabytes(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + std::strlen(field)) / 1024;
    return 0;
}

// The add-in registered and every severity on, in the run's folder.
void PrepareStore(const std::string& folder, const std::string& library) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(folder));
    std::filesystem::create_directories(folder + "/Talvix");
    std::ofstream(folder + "/Talvix/libzeltotrace.conf")
        << "[Zelto%20IP]\nSeverity%20Table=11111111111\n";
    std::string error;
    if (!RegisterAddInLibrary(library, false, error))
        Fail(error);
}

// The simulated target at full speed; its port.
int StartTarget(QProcess& target, const QString& program) {
    target.start(program, {"--rate", "0", "--statistics-ms", "0"});
    // The target stands in for a board on another machine: niced, it yields this machine's
    // two cores to the viewer being measured instead of taking one of them for good.
    setpriority(PRIO_PROCESS, static_cast<id_t>(target.processId()), 10);
    QByteArray said;
    while (!said.contains('\n') && target.waitForReadyRead(10000))
        said += target.readAllStandardOutput();
    int at = said.indexOf("port ");
    if (at < 0)
        Fail("zelto-sim-target did not say its port: " + said.toStdString());
    return said.mid(at + 5).trimmed().toInt();
}

// The CPU time of the calling thread.
double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

struct FloodFigures {
    double linesPerSecond;
    double longestStallMs;
    double p99StallMs;
    // How long the window's thread itself ran within the longest gap, and the most it ran
    // within any gap: a gap much longer than that was the machine running other processes.
    double ranInLongestMs;
    double longestRunMs;
    double megabytesAtLimit; // 0 when the limit was not reached
    double megabytesAtEnd;
    // The resident size sampled each second once the limit was reached: its range, and the
    // mean of the later half against the earlier (a leak or an unbounded backlog shows there).
    double lowestAfterLimit;
    double highestAfterLimit;
    double laterHalfGrowth;
    double peakMegabytes;
    double bytesPerLine;
};

FloodFigures Flood(LoggerWindow& window, int seconds) {
    std::vector<double> gaps;
    std::vector<double> ran;
    double lastCpu = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - last) / 1e6);
        double cpu = ThreadCpuMs();
        ran.push_back(cpu - lastCpu);
        lastCpu = cpu;
        last = now;
    });
    tick.start(TickMs);
    std::vector<double> afterLimit;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (window.Model().Store().Dropped() > 0)
            afterLimit.push_back(ResidentMegabytes("VmRSS:"));
    });
    sample.start(1000);
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    double elapsed = static_cast<double>(clock.elapsed()) / 1000;
    const LogLineStore& store = window.Model().Store();
    auto [lowest, highest] = std::minmax_element(afterLimit.begin(), afterLimit.end());
    std::size_t half = afterLimit.size() / 2;
    auto mean = [](auto begin, auto end) {
        return std::accumulate(begin, end, 0.0) / static_cast<double>(end - begin);
    };
    bool reached = half > 0;
    return {
        static_cast<double>(window.Model().TotalLines()) / elapsed,
        gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()),
        Percentile(gaps, 0.99),
        gaps.empty() ? 0
                     : ran[static_cast<std::size_t>(std::max_element(gaps.begin(), gaps.end()) -
                                                    gaps.begin())],
        ran.empty() ? 0 : *std::max_element(ran.begin(), ran.end()),
        reached ? afterLimit.front() : 0,
        ResidentMegabytes("VmRSS:"),
        reached ? *lowest : 0,
        reached ? *highest : 0,
        reached
            ? mean(afterLimit.begin() + static_cast<std::ptrdiff_t>(half), afterLimit.end()) /
                  mean(afterLimit.begin(), afterLimit.begin() + static_cast<std::ptrdiff_t>(half))
            : 0,
        ResidentMegabytes("VmHWM:"),
        store.Size() ? static_cast<double>(store.Bytes()) / static_cast<double>(store.Size()) : 0};
}

// The filter's whole time over the stored lines, and its longest slice on the window's thread.
struct FilterFigures {
    double totalMs;
    double longestSliceMs;
    int shown;
};

FilterFigures TimeFilter(LogTableModel& model, const std::string& pattern, TextTerm::Kind kind) {
    std::string error;
    LineFilter filter;
    filter.Include(*TextTerm::Make(pattern, kind, true, error));
    QElapsedTimer total;
    total.start();
    QElapsedTimer slice;
    slice.start();
    model.SetFilter(std::move(filter));
    double longest = static_cast<double>(slice.nsecsElapsed()) / 1e6;
    while (model.Filtering()) {
        slice.restart();
        QCoreApplication::processEvents();
        longest = std::max(longest, static_cast<double>(slice.nsecsElapsed()) / 1e6);
    }
    return {static_cast<double>(total.nsecsElapsed()) / 1e6, longest, model.rowCount()};
}

// grep's time in ms and its count over the saved lines.
std::pair<double, int> TimeGrep(const QStringList& arguments) {
    QProcess grep;
    QElapsedTimer clock;
    clock.start();
    grep.start("grep", arguments);
    if (!grep.waitForFinished(60000))
        Fail("grep did not end");
    return {static_cast<double>(clock.nsecsElapsed()) / 1e6,
            grep.readAllStandardOutput().trimmed().toInt()};
}

void CompareFilter(LogTableModel& model, const QString& saved, const char* what,
                   const std::string& pattern, TextTerm::Kind kind, const QStringList& grepOptions,
                   double goalMs) {
    FilterFigures ours = TimeFilter(model, pattern, kind);
    auto [grepMs, grepCount] =
        TimeGrep(grepOptions + QStringList{QString::fromStdString(pattern), saved});
    std::printf("%-20s %9.1f ms (goal %.0f ms), longest slice %5.1f ms, %8d lines | grep %s: "
                "%7.1f ms, %8d lines | ratio %.2f\n",
                what, ours.totalMs, goalMs, ours.longestSliceMs, ours.shown,
                qPrintable(grepOptions.join(' ')), grepMs, grepCount, ours.totalMs / grepMs);
}

// The median of runs of draw, in milliseconds.
template <typename Draw> double MedianMs(Draw&& draw) {
    std::vector<double> times;
    for (int run = 0; run < 51; ++run) {
        QElapsedTimer clock;
        clock.start();
        draw();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::nth_element(times.begin(), times.begin() + 25, times.end());
    return times[25];
}

// 5,000,000 lines of a day's trace, every level, drawn by a strip as wide as the window's.
void TimeTimelineRedraw() {
    constexpr std::size_t Lines = 5'000'000;
    LogTableModel model;
    model.SetMaxLines(Lines);
    LineBatch batch;
    for (std::size_t n = 0; n < Lines; ++n) {
        batch.Add(static_cast<qint64>(n) * 17, static_cast<int>(n % 12), "RX Data", "rx frame");
        if (batch.Size() == 100'000) {
            model.Append(batch);
            batch.Clear();
        }
    }
    TimelineStrip strip(model);
    strip.resize(940, strip.sizeHint().height());
    QImage image(strip.size(), QImage::Format_ARGB32_Premultiplied);
    double redrawMs = MedianMs([&] { strip.render(&image); });
    double fillMs = MedianMs([&] {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
    });
    std::printf("timeline over %zu stored lines (%zu bins of %lld ms): redraw %.3f ms (goal "
                "under 10 ms) | one fill of the strip %.3f ms | ratio %.1f\n",
                model.Store().Size(), model.Store().Timeline().Count(),
                static_cast<long long>(model.Store().Timeline().WidthMs()), redrawMs, fillMs,
                redrawMs / fillMs);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_trace_viewer PATH/TO/zelto-sim-target "
                             "PATH/TO/libzeltotrace.so [SECONDS]\n");
        return 2;
    }
    // As zelto-logger starts.
    KeepLargeBlocksReturnable();
    int seconds = argc == 4 ? std::atoi(argv[3]) : DefaultSeconds;
    if (seconds < 1)
        Fail("a run takes at least a second");
    char folderName[] = "/tmp/bench_trace_viewer.XXXXXX";
    if (!mkdtemp(folderName))
        Fail("cannot make a temporary folder");
    std::string folder = folderName;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrepareStore(folder, std::filesystem::absolute(argv[2]).string());
    QProcess target;
    int port = StartTarget(target, argv[1]);

    LoggerWindow window(QString("127.0.0.1:%1").arg(port));
    window.Model().SetMaxLines(MaxLines);
    // A highlight rule is looked at for every cell painted.
    HighlightRules rules;
    QString ruleError;
    if (!rules.Set({{"scan", false, false, QColor("#c00000"), QColor("#fff0f0")}}, ruleError))
        Fail(ruleError.toStdString().c_str());
    window.SetHighlightRules(rules, false);
    window.resize(960, 720);
    window.show();
    FloodFigures flood = Flood(window, seconds);
    window.close();
    target.kill();
    target.waitForFinished();
    std::printf("window fed at full speed for %d s, limit %zu lines:\n", seconds, MaxLines);
    std::printf("  lines shown per second   %12.0f\n", flood.linesPerSecond);
    std::printf("  event loop stall         longest %.1f ms, 99th percentile %.1f ms (goal: "
                "under 50 ms); the window's thread ran %.1f ms of the longest, at most %.1f ms "
                "of any\n",
                flood.longestStallMs, flood.p99StallMs, flood.ranInLongestMs, flood.longestRunMs);
    if (flood.megabytesAtLimit > 0)
        std::printf("  memory                   %.0f MB when the limit was reached, %.0f MB at "
                    "the end, %.0f to %.0f MB in between; later half against earlier half "
                    "%.2fx (goal: flat), peak %.0f MB\n",
                    flood.megabytesAtLimit, flood.megabytesAtEnd, flood.lowestAfterLimit,
                    flood.highestAfterLimit, flood.laterHalfGrowth, flood.peakMegabytes);
    else
        std::printf("  memory                   the limit was not reached; %.0f MB at the end, "
                    "peak %.0f MB\n",
                    flood.megabytesAtEnd, flood.peakMegabytes);
    std::printf("  bytes per stored line    %12.1f\n", flood.bytesPerLine);

    LogTableModel& model = window.Model();
    QString saved = QString::fromStdString(folder + "/saved.log");
    if (!window.SaveLines(saved))
        Fail("cannot save the lines");
    std::printf("filters over the %zu stored lines (the same lines saved as text for grep):\n",
                model.Store().Size());
    CompareFilter(model, saved, "substring", "entering doze", TextTerm::Kind::Substring,
                  {"-c", "-F"}, 25);
    CompareFilter(model, saved, "regular expression", "rx frame [0-9]+7: rssi",
                  TextTerm::Kind::RegularExpression, {"-c", "-E"}, 50);
    TimeTimelineRedraw();
    std::filesystem::remove_all(folder);
    return 0;
}
