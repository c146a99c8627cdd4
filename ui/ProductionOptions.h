#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>

#include "ui/SerialNumbers.h"

#include <optional>
#include <string>
#include <vector>

// One board of a production run: the port the single-board run is given and, for a JTAG
// board, the driver address that reaches its own cable or server.
struct BoardTarget {
    std::string port;
    std::string jtagDriver; // empty for a serial board
    // How the board is named in rows, prefixes, the report and the log names.
    std::string Label() const { return jtagDriver.empty() ? port : port + " " + jtagDriver; }
};

struct ProductionPlan {
    std::vector<BoardTarget> boards; // the boards named or matched at the start
    std::string pattern;             // --ports, matched again under --wait
    std::string hexPath;
    std::string flashType;
    std::string sequence;
    std::string reportPath;
    std::string logDir;
    int retries = 0;
    bool wait = false;
    int count = 0; // under --wait: end after this many boards; 0 for no end but a signal
    std::optional<SerialNumberPlan> serialNumber;
    std::string serialNumberFile;
    // The arguments every board's run shares, without those the production run sets per board.
    std::vector<std::string> sharedArguments;
};

// The paths that match a glob pattern now, in order.
std::vector<std::string> MatchingPorts(const std::string& pattern);

// The options of many boards at once, declared on corvane-cli's parser.
class ProductionOptions {
  public:
    explicit ProductionOptions(QCommandLineParser& parser);

    // More than one board, or any option that only a production run has.
    bool Requested() const;
    // --format json: the single-board run writes JSON lines.
    bool JsonFormat() const { return parser_.value(format_) == "json"; }
    // The plan, or nullopt with the reason in problem (a usage error).
    std::optional<ProductionPlan> Plan(const std::vector<std::string>& arguments,
                                       std::string& problem) const;

  private:
    QCommandLineParser& parser_;
    QCommandLineOption ports_, report_, retry_, wait_, count_, logDir_, format_, serialNumber_;
};
