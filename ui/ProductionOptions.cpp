#include "ui/ProductionOptions.h"

#include <glob.h>
#include <set>

namespace {

// Options whose value a production run sets itself for each board, or that only it reads.
const std::set<std::string> kPerBoardOptions = {
    "--port",        "--ports",   "--report", "--retry",  "--count",        "--log-dir",
    "--jtag-driver", "--hci-log", "--hex",    "--format", "--serial-number"};
const std::set<std::string> kPerBoardFlags = {"--wait"};

std::vector<std::string> SharedArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> shared;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument.substr(0, argument.find('='));
        if (kPerBoardFlags.contains(argument) || kPerBoardOptions.contains(name)) {
            if (name == argument && kPerBoardOptions.contains(name))
                ++i; // its value follows
            continue;
        }
        shared.push_back(argument);
    }
    return shared;
}

std::optional<int> Count(const QString& text, int limit) {
    bool number = false;
    int value = text.toInt(&number);
    if (!number || value < 0 || value > limit)
        return std::nullopt;
    return value;
}

} // namespace

std::vector<std::string> MatchingPorts(const std::string& pattern) {
    std::vector<std::string> paths;
    glob_t found{};
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0)
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc);
    globfree(&found);
    return paths;
}

ProductionOptions::ProductionOptions(QCommandLineParser& parser)
    : parser_(parser),
      ports_("ports",
             "Run every serial port whose path matches PATTERN (a glob), each board in a "
             "process of its own.",
             "PATTERN"),
      report_("report", "Append one JSON line per board attempt to FILE.", "FILE"),
      retry_("retry", "Run a failed board again, up to N times.", "N"),
      wait_("wait", "Start each board as its port (--ports) appears; after it ends, wait for "
                    "the port to go and come back."),
      count_("count", "With --wait, end after N boards.", "N"),
      logDir_("log-dir", "Keep each board's progress list and HCI log in DIR.", "DIR"),
      format_("format",
              "text (the default) or json: the progress list and messages as JSON "
              "lines.",
              "FORMAT"),
      serialNumber_("serial-number",
                    "Write the next serial number into each board's image: BYTES bytes at "
                    "ADDRESS, counting from FIRST by STEP (default 1); a number is used up "
                    "only when its board passed.",
                    "ADDRESS:BYTES:FIRST[:STEP]") {
    parser.addOptions({ports_, report_, retry_, wait_, count_, logDir_, format_, serialNumber_});
}

bool ProductionOptions::Requested() const {
    return parser_.values("port").size() > 1 || parser_.values("jtag-driver").size() > 1 ||
           parser_.isSet(ports_) || parser_.isSet(report_) || parser_.isSet(retry_) ||
           parser_.isSet(wait_) || parser_.isSet(count_) || parser_.isSet(logDir_) ||
           parser_.isSet(serialNumber_);
}

std::optional<ProductionPlan> ProductionOptions::Plan(const std::vector<std::string>& arguments,
                                                      std::string& problem) const {
    ProductionPlan plan;
    plan.pattern = parser_.value(ports_).toStdString();
    QStringList drivers = parser_.values("jtag-driver");
    for (const QString& port : parser_.values("port")) {
        if (!port.startsWith("jtag:") || drivers.isEmpty()) {
            plan.boards.push_back({port.toStdString(), {}});
            continue;
        }
        // A JTAG port with several drivers: a board behind each cable or server.
        for (const QString& driver : drivers)
            plan.boards.push_back({port.toStdString(), driver.toStdString()});
    }
    if (!plan.pattern.empty() && !parser_.isSet(wait_))
        for (const std::string& path : MatchingPorts(plan.pattern))
            plan.boards.push_back({path, {}});
    std::optional<int> retries = Count(parser_.value(retry_), 100);
    std::optional<int> count = Count(parser_.value(count_), 1000000);
    if (parser_.isSet(retry_) && !retries)
        problem = "--retry takes a number of retries, 0 to 100";
    else if (parser_.isSet(count_) && !count)
        problem = "--count takes a number of boards";
    else if (parser_.isSet(wait_) && plan.pattern.empty())
        problem = "--wait watches the ports of --ports PATTERN: name it";
    else if (!parser_.isSet(wait_) && plan.boards.empty())
        problem = plan.pattern.empty() ? "name the boards with --port or --ports"
                                       : "no port matches \"" + plan.pattern + "\"";
    else if (!parser_.isSet("type") || !parser_.isSet("sequence"))
        problem = "name --type and --sequence";
    else if (parser_.isSet("hci-log"))
        problem = "with several boards, each board's HCI log is kept by --log-dir";
    else if (parser_.isSet(serialNumber_) && !(plan.serialNumber = ParseSerialNumberPlan(
                                                   parser_.value(serialNumber_).toStdString())))
        problem = "--serial-number takes ADDRESS:BYTES:FIRST[:STEP], BYTES 1 to 8";
    else if (plan.serialNumber && !parser_.isSet("hex"))
        problem = "--serial-number writes into the image of --hex: name it";
    else if (JsonFormat())
        problem = "--format json is for one board; several boards write --report";
    if (!problem.empty())
        return std::nullopt;
    plan.hexPath = parser_.value("hex").toStdString();
    plan.flashType = parser_.value("type").toStdString();
    plan.sequence = parser_.value("sequence").toStdString();
    plan.reportPath = parser_.value(report_).toStdString();
    plan.logDir = parser_.value(logDir_).toStdString();
    plan.retries = retries.value_or(0);
    plan.wait = parser_.isSet(wait_);
    plan.count = count.value_or(0);
    plan.serialNumberFile = SerialNumberStore::DefaultPath();
    plan.sharedArguments = SharedArguments(arguments);
    return plan;
}
