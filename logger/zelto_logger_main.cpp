/*
 * Turns the command line into one run of the logger: help or version, a registry action, a saved
 * log printed, a headless live run, or the window. Nearly all option values are checked first, so
 * a slip ends the program with status 2 before the registry is changed or an application object
 * exists. Registry options come next, then the display check, and only then the application object
 * that the remaining modes run under. Options win over the saved settings, which are loaded in
 * between. A failed registration or a missing display ends with status 1.
 */
#include "common/DialogProgramStart.h"
#include "logger/AddInRegistry.h"
#include "logger/FilterLists.h"
#include "logger/HeadlessLogger.h"
#include "logger/InstalledAddIns.h"
#include "logger/LoggerWindow.h"
#include "logger/ReturnedMemory.h"
#include "logger/SavedLogPrinter.h"
#include "logger/ViewerSettings.h"
#include "traceaddin/ZeltoSettings.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace {

constexpr const char* Description =
    "Shows the log lines of the add-ins registered for this user (ZeltoTrace: the\n"
    "trace lines of a target's WLAN driver). In a window by default; with --headless\n"
    "one line per log event on standard output: the level, a tab, the module name,\n"
    "a tab, the text (--timestamps: the time first; --format json: JSON lines).";

// The table counts its rows in an int.
constexpr qlonglong MaxLines = std::numeric_limits<int>::max();

// QTimer counts milliseconds in an int.
constexpr int MaxSeconds = std::numeric_limits<int>::max() / 1000;

// A list of names broken between its names into lines of less than 80 columns.
QString Wrapped(const QString& list) {
    // The list starts with one empty line, so last() is valid from the first name on.
    QStringList lines{QString()};
    for (const QString& name : list.split(", ")) {
        // The 3 counts the ", " before the name and the comma that may have to follow it. A line
        // of 70 characters still takes a name of 6 (70 + 6 + 3 = 79), while a name of 7 starts a
        // new line. A name too long for a line is not broken; it gets a line to itself.
        if (!lines.last().isEmpty() && lines.last().size() + name.size() + 3 > 79) {
            lines.last() += ",";
            lines << QString();
        } else if (!lines.last().isEmpty()) {
            lines.last() += ", ";
        }
        lines.last() += name;
    }
    return lines.join('\n');
}

// Only format is given a default value, so value("format") is "text" when the option is absent.
// The other options then give an empty string, which is why the code asks isSet() wherever absent
// and empty must be told apart.
void AddOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QString(Description) + "\n\n" +
        Wrapped("Severities for --severities: " + QString::fromStdString(SeverityNameList()) +
                ".") +
        "\n" + Wrapped("Modules for --modules: " + QString::fromStdString(ModuleNameList()) + "."));
    // Not addHelpOption(): its --help-all lists Qt's own options, which this parser rejects.
    parser.addOptions({
        {{"h", "help"}, "Displays this help."},
        {"version", "Displays the version."},
        {"headless", "No window: print the log lines on standard output."},
        {"open",
         "Open the trace link to HOST, HOST:PORT or [IPv6]:PORT (default: the add-in's "
         "saved remote name; port 700). With --headless it may be repeated: a link to each "
         "target, each line naming its own (JSON's peer).",
         "HOST[:PORT]"},
        {"seconds",
         QString("With --headless: end after N seconds, at most %1 (default: at Ctrl-C).")
             .arg(MaxSeconds),
         "N"},
        {"max-lines",
         QString("In the window: keep at most N lines, the oldest going first (default %1, or "
                 "\"Max Lines\" in ~/.config/Talvix/zelto-logger.conf).")
             .arg(LogLineStore::DefaultMaxLines),
         "N"},
        {"log-file",
         "Also append every line to PATH as it arrives (the text form with the time; "
         "default: \"Log File\" in ~/.config/Talvix/zelto-logger.conf).",
         "PATH"},
        {"highlights",
         "In the window: colour lines by the highlight rules in FILE (JSON, as View > "
         "Highlight Rules saves them) instead of the saved ones.",
         "FILE"},
        {"timestamps", "With --headless: begin each line with the time it was received (ISO "
                       "8601, UTC, milliseconds)."},
        {"time-format",
         "With --headless and the text form: the time in front of each line is the time "
         "received (received, as --timestamps), or the time since the first line (first) "
         "or since the line before (previous), as +S.mmm.",
         "FORM"},
        {"format",
         "With --headless: text (the default: fields separated by tabs) or json (one object "
         "per line: time, level, level_name, module, text, peer).",
         "FORMAT", "text"},
        {"severities",
         "Severities sent to the target for this run, not saved: all, or names (below) and "
         "numbers 1 to 7 separated by commas (Error,Warning,3).",
         "LIST"},
        {"modules",
         "Modules sent to the target for this run, not saved: all, or names (below) and "
         "numbers 0 to 48 separated by commas (\"RX Data,7\").",
         "LIST"},
        {"register",
         "Register the add-in library PATH for this user, then go on; a bare name is looked "
         "for among the installed add-ins (which are registered by themselves while none "
         "is).",
         "PATH"},
        {"unregister", "Unregister the add-in library PATH and end.", "PATH"},
        {"list", "List the registered add-ins and end."},
    });
    // This only describes the argument in the help text. The parser accepts more than one file
    // name, so main() has to count them itself.
    parser.addPositionalArgument("FILE",
                                 "A saved log to show in the window (text or JSON lines); with "
                                 "--headless, its lines printed as a live run prints them.",
                                 "[FILE]");
}

// The add-ins go to standard output, one per line with tabs between the fields, and the problems
// met on the way go to standard error, so a script can read the list undisturbed. Problems do not
// change the exit status of --list.
void ListAddIns() {
    std::vector<std::string> problems;
    for (const RegisteredAddIn& addIn : ListRegisteredAddIns(problems))
        std::printf("%s\t%s\t%s\n", addIn.progId.c_str(), addIn.displayName.c_str(),
                    addIn.libraryPath.c_str());
    for (const std::string& problem : problems)
        std::fprintf(stderr, "zelto-logger: %s\n", problem.c_str());
}

// --unregister, --register and --list; an exit status when the program ends here.
std::optional<int> RunRegistryOptions(const QCommandLineParser& parser) {
    std::string error;
    // When both options are given, --unregister wins and --register is ignored.
    bool unregister = parser.isSet("unregister");
    if (unregister || parser.isSet("register")) {
        std::string path =
            FindAddInLibrary(parser.value(unregister ? "unregister" : "register").toStdString());
        if (!RegisterAddInLibrary(path, unregister, error)) {
            std::fprintf(stderr, "zelto-logger: %s\n", error.c_str());
            return 1;
        }
        // Unregistering ends the program here, even with --list. Registering goes on, so
        // --register PATH --list shows the list after the change, and --register alone continues
        // into a normal run.
        if (unregister)
            return 0;
    }
    if (parser.isSet("list")) {
        ListAddIns();
        return 0;
    }
    return std::nullopt;
}

// The lists of --severities and --modules, checked here so that a slip ends the program before
// any window or link opens.
std::optional<RunFilterLists> RunFilters(const QCommandLineParser& parser) {
    // The lists are handed on as the text the user typed; an option left out gives an empty
    // string.
    RunFilterLists lists{parser.value("severities").toStdString(),
                         parser.value("modules").toStdString()};
    // These flags are scratch space: the lists are applied to them only to see whether they parse,
    // and the result is dropped when the function returns.
    std::string flags(FilterFlagCount, '0');
    std::string error;
    if (parser.isSet("severities") && !ApplySeverityList(flags, lists.severities, error)) {
        std::fprintf(stderr, "zelto-logger: --severities: %s\n", error.c_str());
        return std::nullopt;
    }
    if (parser.isSet("modules") && !ApplyModuleList(flags, lists.modules, error)) {
        std::fprintf(stderr, "zelto-logger: --modules: %s\n", error.c_str());
        return std::nullopt;
    }
    return lists;
}

} // namespace

int main(int argc, char** argv) {
    KeepLargeBlocksReturnable();
    // No application object exists yet to supply the arguments, so they are converted from the
    // local encoding here. The program name stays in front, because parse() skips the first entry.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    AddOptions(parser);
    // Unlike process(), parse() neither exits nor handles help and version by itself. That keeps
    // the exit status and the wording of the message in this function's hands.
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "zelto-logger: %s See --help.\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet("help")) {
        // The usage line names the program only once an application object exists.
        QCoreApplication app(argc, argv);
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet("version")) {
        std::printf("zelto-logger %s\n", TALVIX_VERSION);
        return 0;
    }
    bool secondsGood = true;
    // A 0 stands for the option not being given, so an explicit 0 has to be refused below;
    // otherwise it would pass for a run without a time limit.
    int seconds = parser.isSet("seconds") ? parser.value("seconds").toInt(&secondsGood) : 0;
    // toInt() clears secondsGood for text and for numbers beyond an int. The upper limit is
    // 2147483647 / 1000 = 2147483, so the same time in milliseconds, 2147483000, still fits an
    // int.
    if (!secondsGood || (parser.isSet("seconds") && seconds < 1) || seconds > MaxSeconds) {
        std::fprintf(stderr,
                     "zelto-logger: --seconds needs a whole number of seconds from 1 to %d, not "
                     "\"%s\"\n",
                     MaxSeconds, qPrintable(parser.value("seconds")));
        return 2;
    }
    ViewerSettings settings = LoadViewerSettings();
    bool maxLinesGood = true;
    // The 64-bit type lets a number such as 3000000000 arrive intact and fail the range check,
    // where an int conversion could not hold it. The saved setting passes through the same check,
    // so the cast back to size_t further down gets a value from 1 to the limit.
    qlonglong maxLines = parser.isSet("max-lines")
                             ? parser.value("max-lines").toLongLong(&maxLinesGood)
                             : static_cast<qlonglong>(settings.maxLines);
    if (!maxLinesGood || maxLines < 1 || maxLines > MaxLines) {
        std::fprintf(stderr,
                     "zelto-logger: --max-lines needs a whole number from 1 to %lld, not \"%s\"\n",
                     MaxLines, qPrintable(parser.value("max-lines")));
        return 2;
    }
    // Compared exactly, so "JSON" is refused. Without the option the value is the parser's
    // default, "text", which passes.
    QString format = parser.value("format");
    if (format != "text" && format != "json") {
        std::fprintf(stderr, "zelto-logger: --format is text or json, not \"%s\"\n",
                     qPrintable(format));
        return 2;
    }
    std::optional<TimeShown> time = TimeShownNamed(parser.value("time-format"));
    // SinceReference is a TimeShown mode too, but this option offers only the other three, so it
    // is refused like an unknown name.
    if (parser.isSet("time-format") && (!time || *time == TimeShown::SinceReference)) {
        std::fprintf(stderr,
                     "zelto-logger: --time-format is received, first or previous, not \"%s\"\n",
                     qPrintable(parser.value("time-format")));
        return 2;
    }
    if (parser.isSet("time-format") && format == "json") {
        std::fprintf(stderr, "zelto-logger: --time-format is for the text form; JSON lines "
                             "always carry the time received\n");
        return 2;
    }
    // Both lists are tried out even for a run that only registers or lists add-ins, so a bad list
    // stops the program before the registry is touched.
    std::optional<RunFilterLists> filters = RunFilters(parser);
    if (!filters)
        return 2;
    // Stays empty without the option, which tells the window code below to leave its rules alone.
    // Rules loaded from a file that holds none still count as given.
    std::optional<HighlightRules> highlights;
    if (parser.isSet("highlights")) {
        QString error;
        // emplace() makes empty rules inside the optional and Load() fills them in place. A failed
        // load ends the program, so half-loaded rules never reach the window.
        if (!highlights.emplace().Load(parser.value("highlights"), error)) {
            std::fprintf(stderr, "zelto-logger: --highlights %s: %s\n",
                         qPrintable(parser.value("highlights")), qPrintable(error));
            return 2;
        }
    }
    bool headless = parser.isSet("headless");
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr, "zelto-logger: unexpected argument \"%s\" (see --help)\n",
                     qPrintable(parser.positionalArguments().last()));
        return 2;
    }
    bool savedLog = !parser.positionalArguments().isEmpty();
    if (!headless && parser.values("open").size() > 1) {
        std::fprintf(stderr, "zelto-logger: several --open are for --headless; the window "
                             "opens one target\n");
        return 2;
    }
    // Only the headless run has to choose between a saved log and a live link. In the window these
    // options may stand beside a file name: below, it can be given a target, a log file and a
    // saved log together.
    for (const char* live : {"open", "seconds", "log-file"})
        if (headless && savedLog && parser.isSet(live)) {
            std::fprintf(stderr, "zelto-logger: --%s is for a trace link, not for a saved log\n",
                         live);
            return 2;
        }

    // Before any application object: a window's QApplication aborts without a display, and
    // registering or listing needs none.
    if (std::optional<int> status = RunRegistryOptions(parser))
        return *status;
    // Comes after the registry options, which return before this point when they end the program,
    // and before QApplication is constructed.
    if (!headless && !WindowCanOpen(argc, argv)) {
        std::fprintf(stderr, "zelto-logger: no display to open the window on (DISPLAY is not set); "
                             "run it on a desktop, or with --headless to print the log lines on "
                             "standard output\n");
        return 1;
    }
    // A headless run gets the plain QCoreApplication, which needs no display. The object is held
    // until main() returns; the window is declared later and so is destroyed first, as Qt requires
    // of widgets.
    std::unique_ptr<QCoreApplication> app = headless
                                                ? std::make_unique<QCoreApplication>(argc, argv)
                                                : std::make_unique<QApplication>(argc, argv);
    // isSet() decides here, not whether the value is empty, so --log-file "" turns off the saved
    // log file for one run of the window.
    QString logFile = parser.isSet("log-file") ? parser.value("log-file") : settings.logFile;
    std::vector<std::string> remotes;
    for (const QString& remote : parser.values("open"))
        remotes.push_back(remote.toStdString());
    // The values are matched to the members by position, so their order must follow the
    // declaration of HeadlessOptions. Giving --time-format switches the time on by itself:
    // "--time-format first" needs no --timestamps beside it.
    HeadlessOptions headlessOptions{remotes,
                                    seconds,
                                    format == "json" ? LineForm::Json : LineForm::Text,
                                    parser.isSet("timestamps") || parser.isSet("time-format"),
                                    time.value_or(TimeShown::Received),
                                    *filters,
                                    logFile.toStdString()};
    // The saved log gets the same options as a live run, so form, time and filter choices reach
    // both.
    if (headless && savedLog)
        return PrintSavedLog(parser.positionalArguments().first().toStdString(), headlessOptions);
    if (headless)
        return RunHeadless(headlessOptions);
    // value() would return the last of several --open values, but more than one was refused above
    // for the window.
    LoggerWindow loggerWindow(parser.value("open"), *filters);
    // The line limit, the rules and the log file are set before the saved log is opened and the
    // window is shown.
    loggerWindow.Model().SetMaxLines(static_cast<std::size_t>(maxLines));
    if (highlights)
        loggerWindow.SetHighlightRules(*highlights, false);
    if (!logFile.isEmpty())
        loggerWindow.StartLogFile(logFile);
    if (!parser.positionalArguments().isEmpty())
        loggerWindow.OpenSavedLog(parser.positionalArguments().first());
    loggerWindow.show();
    return QApplication::exec();
}
