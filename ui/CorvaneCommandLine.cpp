#include "ui/CorvaneCommandLine.h"
#include "ui/NameMatch.h"

#include "common/AutoResetEvent.h"
#include "common/FailureText.h"
#include "datafiles/CFlashProgrammerXmlHandler.h"
#include "engine/BtsnoopLog.h"
#include "engine/CFlashProgrammerCoreThread.h"
#include "engine/CFlashProgrammerGuiInterface.h"
#include "engine/CFlashProgrammerHciInterface.h"
#include "engine/SequencePlan.h"
#include "hardware/SerialPortList.h"
#include "ui/ConsoleDialog.h"
#include "ui/CorvaneSettings.h"
#include "ui/InterruptSignals.h"

#include "hardware/CJTAGPort.h"
#include "hardware/JtagCables.h"
#include "hardware/JtagDriverChoice.h"
#include "hardware/JtagWorkArea.h"
#include "hardware/ParallelPortList.h"
#include "ui/JtagDriverSetting.h"
#include "ui/JtagHints.h"
#include "ui/ProductionRun.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cstdlib>
#include <future>
#include <optional>
#include <unistd.h>

namespace {

constexpr const char* kDescription =
    "Runs one sequence of the configuration on a board, from a terminal.\n"
    "\n"
    "PORT is a serial device path (/dev/ttyUSB0), \"script\" to write the commands as a\n"
    "script file instead, jtag:1 to jtag:3 for a JTAG cable on LPT1 to LPT3, or \"svf\"\n"
    "to write the JTAG form as an SVF file for a JTAG player. TYPE and SEQUENCE are\n"
    "names from the configuration (see --list); put them in quotes when they hold\n"
    "blanks.\n"
    "\n"
    "The progress list goes to standard output: on a terminal the running lines are\n"
    "rewritten in place with a progress bar, otherwise each line is written once in\n"
    "its final form. Messages go to standard error as \"Information: ...\", \"Warning:\n"
    "...\" or \"Error: ...\". Questions are answered by --yes or --no, or asked on the\n"
    "terminal; with neither and no terminal the answer is No. In script mode the\n"
    "script is saved to --script-out, which must be given; sequences that wait for an\n"
    "erase, read the device or program the flash cannot run there (--list marks\n"
    "them). In SVF mode the\n"
    "file is saved to --svf-out, which must be given; its waits are the flash's\n"
    "worst-case times in TCK clocks at the file's FREQUENCY, and its checks (the core\n"
    "halted in ARM state, erase done, each block programmed, verify) are TDO compares\n"
    "that stop the player; sequences that read from the device cannot run there.\n"
    "\n"
    "The configuration is Data/Corvane.xml in the current folder or under the install\n"
    "folder, unless --config names one. Boot loaders are always looked up in the Data\n"
    "folder.\n"
    "\n"
    "--list-ports prints one port a line: its device path, a tab and what is known of\n"
    "it. Ports the system does not enumerate (a simulated board's pseudo-terminal)\n"
    "can be named in the setting \"Extra Ports\" (~/.config/Talvix/Corvane.conf),\n"
    "separated by ';'. Parallel ports are listed with their base address and the\n"
    "jtag:N that reaches them.\n"
    "\n"
    "The JTAG cable's port is reached through a driver: --jtag-driver, else the\n"
    "environment variable TALVIX_JTAG_DRIVER, else the setting \"JTAG Driver\", else\n"
    "ppdev. A driver is ppdev (/dev/parportN, the port whose base address is LPTn's,\n"
    "else the n-th), direct (port I/O, root only), or \"remote_bitbang HOST:PORT\" (or\n"
    "a Unix socket path): a cable at the far end of OpenOCD's remote_bitbang\n"
    "protocol, such as corvane-sim-target, or \"openocd HOST:PORT\": any adapter\n"
    "through a running OpenOCD's Tcl server (OpenOCD on this machine, configured with\n"
    "the adapter and a bare TAP, no target; see the README). The cable on the\n"
    "parallel port is --jtag-cable, else the setting \"JTAG Cable\": default (TDI pin\n"
    "2, TCK 3, TMS 4, TDO 13, pin 8 looped back to pin 10), wiggler (TMS pin 3, TCK\n"
    "4, TDI 5, TDO 11, nSRST pin 2 and nTRST pin 6 high, buffer power pin 9) or dlc5\n"
    "(Parallel Cable III style: TDI pin 2, TCK 3, TMS 4, TDO 13, pin 6 high). Cables\n"
    "without the loop-back wire cannot be detected.\n"
    "\n"
    "Ctrl-C (SIGINT), SIGTERM or SIGHUP (the terminal closed) stops the operation at\n"
    "its next safe point; the flash may then be partly written. A reader of standard\n"
    "output that goes away (| head) does not stop it: the progress lines are dropped\n"
    "from then on.\n"
    "\n"
    "Exit status: 0 when the operation ended successfully, 1 when it failed, 2 for\n"
    "bad arguments, 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped it.";

// The parser's help can carry a placeholder in place of a program name. The replacement gives the
// real one, and does nothing when the placeholder is absent.
QByteArray HelpText(const QCommandLineParser& parser) {
    return parser.helpText().replace("<executable_name>", "corvane-cli").toUtf8();
}

// Returns the status for bad arguments, so that a caller can report and leave in one statement.
int UsageError(const QCommandLineParser& parser, std::FILE* err, const std::string& problem) {
    // The reason stays on screen: only the usage line follows it, not the whole help.
    QByteArray usage = HelpText(parser).split('\n').front();
    std::fprintf(err, "corvane-cli: %s\n%s\nTry 'corvane-cli --help' for more information.\n",
                 problem.c_str(), usage.constData());
    return 2;
}

// Works on its own copy of the parameters and returns it with the port filled in, or nothing for a
// port it cannot accept. The keywords are compared exactly, so "Script" or "JTAG:1" falls through
// to the serial branch and is taken as a device path.
std::optional<OperationParameters> ParsePort(const std::string& port,
                                             OperationParameters parameters) {
    if (port == "script") {
        parameters.portSelection = MakePortSelection(PortType::Script, 0);
    } else if (port == "svf") {
        parameters.portSelection = MakePortSelection(PortType::Svf, 0);
    } else if (port.starts_with("jtag:")) {
        // What follows the five characters of "jtag:" must be exactly one digit from 1 to 3.
        // "jtag:2" leaves "2" and gives the zero-based index 1, while "jtag:", "jtag:4" and
        // "jtag:02" are refused rather than tried as serial paths.
        std::string lpt = port.substr(5);
        if (lpt != "1" && lpt != "2" && lpt != "3")
            return std::nullopt;
        parameters.portSelection =
            MakePortSelection(PortType::Jtag, static_cast<std::uint16_t>(lpt[0] - '1'));
    } else if (!port.empty()) {
        // No check is made here that the device exists: every other non-empty text is accepted as
        // a path.
        parameters.portSelection = MakePortSelection(PortType::Serial, 0);
        parameters.serialDevice = port;
    } else {
        return std::nullopt;
    }
    return parameters;
}

// Each name starts with its own line break, so the result can follow a colon directly, and an
// empty list adds nothing.
std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

// How a name that picks nothing is reported.
struct NameWording {
    std::string what;   // "memory type"
    std::string within; // " of \"TYPE\""
    std::string all;    // the heading of the whole list
};

std::optional<std::size_t> PickName(const std::string& typed, const std::vector<std::string>& names,
                                    const NameWording& wording, std::FILE* err) {
    NameMatch match = MatchName(typed, names);
    if (match.index)
        return match.index;
    std::string shown = Names(match.candidates);
    if (match.ambiguous)
        std::fprintf(err, "corvane-cli: %s \"%s\"%s begins several; name more of it:%s\n",
                     wording.what.c_str(), typed.c_str(), wording.within.c_str(), shown.c_str());
    else
        std::fprintf(
            err, "corvane-cli: unknown %s \"%s\"%s; %s%s\n", wording.what.c_str(), typed.c_str(),
            wording.within.c_str(),
            match.candidates == names ? wording.all.c_str() : "the nearest are:", shown.c_str());
    return std::nullopt;
}

// Each type and sequence with the number that names it on the command line.
void ListTypes(const CFlashProgrammerXmlHandler& config, std::FILE* out) {
    std::fprintf(out, "%s\n", config.ConfigTitle().c_str());
    std::size_t number = 0;
    for (const FlashType& type : config.FlashTypes()) {
        std::fprintf(out, "\n%zu  %s\n", ++number, type.name.c_str());
        for (std::size_t i = 0; i < type.sequences.size(); ++i)
            std::fprintf(out, "    %zu  %s%s%s%s\n", i + 1, type.sequences[i].name.c_str(),
                         SequencePlan(type, i).RunsOn(PortType::Script) ? ""
                                                                        : "  (not in script mode)",
                         SequencePlan(type, i).RunsOn(PortType::Svf) ? "" : "  (not in SVF mode)",
                         SequencePlan(type, i).RunsOn(PortType::Jtag) ? "" : "  (not on JTAG)");
    }
}

// Each parallel port with the jtag:N names that reach it.
void ListParallelPortsWithNames(std::FILE* out, std::FILE* err) {
    std::vector<ParallelPortEntry> ports = ListParallelPorts();
    // The notice goes to the error stream so that standard output holds nothing but port lines,
    // which a script can split at the tab.
    if (ports.empty())
        std::fputs("No parallel port found (ppdev: modules parport_pc and ppdev).\n", err);
    for (const ParallelPortEntry& port : ports) {
        std::string names;
        // The names are found by asking the same lookup for each LPT base address and comparing
        // port numbers, not by comparing addresses here. A port found for two of them therefore
        // shows both, as " jtag:1, jtag:2", and a port found for none is listed without a name.
        for (int lpt = 0; lpt < 3; ++lpt) {
            std::optional<ParallelPortEntry> reached =
                FindParallelPort(CJTAGPort::kBaseAddresses[lpt]);
            if (reached && reached->number == port.number)
                names +=
                    (names.empty() ? " " : ", ") + std::string("jtag:") + std::to_string(lpt + 1);
        }
        std::fprintf(out, "%s\tparallel port at 0x%X%s\n", port.devicePath.c_str(),
                     port.baseAddress, names.c_str());
    }
}

void ListPorts(std::FILE* out, std::FILE* err) {
    std::vector<SerialPortEntry> ports = ListSerialPorts(ExtraSerialPortPaths());
    // Finding no serial port is not an error: the parallel ports are still listed, and the caller
    // returns 0.
    if (ports.empty())
        std::fputs("No serial port found.\n", err);
    for (const SerialPortEntry& port : ports)
        std::fprintf(out, "%s\t%s\n", port.path.c_str(), port.description.c_str());
    ListParallelPortsWithNames(out, err);
}

// Keeps the hint for a JTAG line that says the cable or its port could not be had.
class HintingConsoleDialog : public ConsoleDialog {
  public:
    HintingConsoleDialog(Options options, std::string driverChoice, const JtagDriver* driver,
                         std::FILE* out, std::FILE* err, std::FILE* in)
        : ConsoleDialog(std::move(options), out, err, in), driverChoice_(std::move(driverChoice)),
          driver_(driver) {}

    void AddMessage(const std::string& text) override {
        ConsoleDialog::AddMessage(text);
        if (std::optional<std::string> found =
                JtagHint(text, driverChoice_, driver_ && driver_->PortBusy()))
            hint = *found;
    }

    // Filled in while the operation runs and read by the caller after RunOperation has returned,
    // so that it is printed below the finished progress list.
    std::optional<std::string> hint;

  private:
    std::string driverChoice_;
    const JtagDriver* driver_;
};

int RunOperation(ConsoleDialog& dialog, BtsnoopLog* packetLog, JtagDriver* jtagDriver) {
    auto& bridge = CFlashProgrammerGuiInterface::Instance();
    bridge.SetDialog(&dialog);
    AutoResetEvent go;
    CFlashProgrammerCoreThread worker(go, InstallFolder);
    worker.SetPacketLog(packetLog);
    worker.SetJtagDriver(jtagDriver);
    std::promise<void> done;
    worker.OnOperationDone([&done] { done.set_value(); });
    worker.Start();
    go.Set();
    done.get_future().wait();
    worker.Stop();
    bridge.SetDialog(nullptr);
    dialog.Finish();
    return dialog.EndedSuccessfully() ? 0 : 1;
}

// ADDRESS:SIZE, each in C notation (0x for hex), word-aligned and large enough for the loader.
bool ParseWorkArea(const QString& text, JtagWorkArea& area) {
    QStringList parts = text.split(':');
    bool addressOk = false, sizeOk = false;
    if (parts.size() != 2)
        return false;
    area.address = parts[0].toUInt(&addressOk, 0);
    area.size = parts[1].toUInt(&sizeOk, 0);
    return addressOk && sizeOk && area.address % 4 == 0 && area.size >= NeededJtagWorkAreaBytes() &&
           area.address + std::uint64_t{area.size} <= 0x100000000u;
}

// The options, and the parser that reads them.
struct CorvaneArguments {
    CorvaneArguments();

    QCommandLineParser parser;
    QCommandLineOption help{{"h", "help"}, "Show this help and exit."};
    QCommandLineOption version{"version", "Show the version and exit."};
    QCommandLineOption config{"config", "Use the configuration FILE.", "FILE"};
    QCommandLineOption list{"list", "List the memory types and their sequences, and exit."};
    QCommandLineOption listPorts{"list-ports",
                                 "List the serial ports found, with the paths of the setting "
                                 "\"Extra Ports\", and exit."};
    QCommandLineOption port{"port",
                            "The port: a serial device path, script, jtag:1..3 or svf; "
                            "repeated, a board on each.",
                            "PORT"};
    QCommandLineOption type{"type", "The memory type, by name.", "TYPE"};
    QCommandLineOption sequence{"sequence", "The sequence of that type, by name.", "SEQUENCE"};
    QCommandLineOption hex{"hex", "The HEX file to program, load, verify or read into.", "FILE"};
    QCommandLineOption manual{"manual-cs0",
                              "Ask to move the MUX_CS jumper instead of driving it with DTR."};
    QCommandLineOption scriptOut{"script-out", "Save the script of script mode to FILE.", "FILE"};
    QCommandLineOption svfOut{"svf-out", "Save the SVF file of SVF mode to FILE.", "FILE"};
    QCommandLineOption svfFrequency{"svf-frequency",
                                    "The TCK frequency the SVF file is for, in Hz (default "
                                    "1000000): its waits are counted in these clocks.",
                                    "HZ"};
    QCommandLineOption hciLog{"hci-log",
                              "Record every HCI packet in FILE (btsnoop format, for packet "
                              "analysers).",
                              "FILE"};
    QCommandLineOption jtagDriver{"jtag-driver",
                                  "Reach the JTAG cable's port through DRIVER: ppdev, direct, "
                                  "\"remote_bitbang ADDRESS\", or \"openocd HOST:PORT\".",
                                  "DRIVER"};
    QCommandLineOption jtagCable{
        "jtag-cable", "The JTAG cable on the parallel port: default, wiggler or dlc5.", "CABLE"};
    QCommandLineOption jtagWorkArea{"jtag-work-area",
                                    "Program the flash through a loader in the board's RAM at "
                                    "ADDRESS, SIZE bytes (e.g. 0x00800000:0x10000).",
                                    "ADDRESS:SIZE"};
    QCommandLineOption yes{"yes", "Answer Yes to every question."};
    QCommandLineOption no{"no", "Answer No to every question."};
    // Declared after the options above, so that --help lists them after those.
    std::optional<ProductionOptions> production;

    std::string Value(const QCommandLineOption& option) const {
        return parser.value(option).toStdString();
    }
};

CorvaneArguments::CorvaneArguments() {
    parser.setApplicationDescription(kDescription);
    parser.addOptions({help, version, config, list, listPorts, port, type, sequence, hex, manual,
                       scriptOut, svfOut, svfFrequency, hciLog, jtagDriver, jtagCable, jtagWorkArea,
                       yes, no});
    production.emplace(parser);
}

// One operation, as the command line asks for it.
struct CorvaneRequest {
    ConsoleDialog::Options options;
    std::string sequenceName;
    PortType kind = PortType::None;
    std::string driverChoice;
};

PortType KindOf(const OperationParameters& parameters) {
    return static_cast<PortType>(PortTypeOf(parameters.portSelection));
}

// The exit status when the command line ends before an operation: help, version, the lists,
// or bad arguments.
std::optional<int> ParseArguments(CorvaneArguments& a, const std::vector<std::string>& arguments,
                                  std::FILE* out, std::FILE* err) {
    QStringList args;
    for (const auto& argument : arguments)
        args << QString::fromStdString(argument);
    if (!a.parser.parse(args))
        return UsageError(a.parser, err, a.parser.errorText().toStdString());
    if (a.parser.isSet(a.help)) {
        std::fputs(HelpText(a.parser).constData(), out);
        return 0;
    }
    if (a.parser.isSet(a.version)) {
        std::fprintf(out, "corvane-cli %s\n", TALVIX_VERSION);
        return 0;
    }
    if (!a.parser.positionalArguments().isEmpty())
        return UsageError(a.parser, err, "unexpected argument");
    if (a.production->Requested()) {
        std::string problem;
        std::optional<ProductionPlan> plan = a.production->Plan(arguments, problem);
        return plan ? RunProductionLine(*plan, out, err) : UsageError(a.parser, err, problem);
    }
    if (a.parser.isSet(a.listPorts)) {
        ListPorts(out, err);
        return 0;
    }
    if (a.parser.isSet(a.yes) && a.parser.isSet(a.no))
        return UsageError(a.parser, err, "--yes and --no exclude each other");
    if (!a.parser.isSet(a.list) &&
        !(a.parser.isSet(a.port) && a.parser.isSet(a.type) && a.parser.isSet(a.sequence)))
        return UsageError(a.parser, err, "name --port, --type and --sequence, or --list");
    return std::nullopt;
}

std::optional<int> LoadConfiguration(const CorvaneArguments& a,
                                     CFlashProgrammerXmlHandler& configuration, std::FILE* out,
                                     std::FILE* err) {
    bool loaded = a.parser.isSet(a.config) ? configuration.LoadFile(a.Value(a.config))
                                           : configuration.Load(InstallFolder);
    if (!loaded) {
        std::fprintf(err, "Error: Cannot Find XML file\ncorvane-cli: %s\n",
                     configuration.LoadFailure().c_str());
        return 1;
    }
    if (a.parser.isSet(a.list)) {
        ListTypes(configuration, out);
        return 0;
    }
    return std::nullopt;
}

// The port, the memory type and its sequence, by name.
std::optional<int> ChooseSequence(const CorvaneArguments& a,
                                  const CFlashProgrammerXmlHandler& configuration,
                                  CorvaneRequest& request, std::FILE* err) {
    OperationParameters& parameters = request.options.parameters;
    std::optional<OperationParameters> withPort = ParsePort(a.Value(a.port), parameters);
    if (!withPort)
        return UsageError(a.parser, err, "unknown port \"" + a.Value(a.port) + "\"");
    parameters = *withPort;
    request.kind = KindOf(parameters);

    const auto& types = configuration.FlashTypes();
    std::string typeName = a.Value(a.type);
    std::vector<std::string> typeNames;
    for (const FlashType& t : types)
        typeNames.push_back(t.name);
    std::optional<std::size_t> typeIndex =
        PickName(typeName, typeNames, {"memory type", "", "the types are:"}, err);
    if (!typeIndex)
        return 2;
    auto chosenType = types.begin() + static_cast<std::ptrdiff_t>(*typeIndex);
    const auto& sequences = chosenType->sequences;
    std::vector<std::string> sequenceNames;
    for (const SequenceItem& s : sequences)
        sequenceNames.push_back(s.name);
    std::optional<std::size_t> sequenceIndex =
        sequences.size() > 255
            ? std::nullopt
            : PickName(a.Value(a.sequence), sequenceNames,
                       {"sequence", " of \"" + chosenType->name + "\"", "its sequences are:"}, err);
    if (!sequenceIndex)
        return 2;
    request.sequenceName = sequenceNames[*sequenceIndex];
    parameters.flashType = *chosenType;
    parameters.sequenceIndex = static_cast<std::uint8_t>(*sequenceIndex);
    return std::nullopt;
}

const char* PortKindName(PortType kind) {
    switch (kind) {
    case PortType::Serial:
        return "a serial port";
    case PortType::Script:
        return "script mode";
    case PortType::Jtag:
        return "a JTAG cable";
    case PortType::Svf:
        return "SVF mode";
    default:
        return "this port";
    }
}

// The kinds of port that can run the whole sequence, for the sentence that refuses it.
std::string KindsThatRun(const SequencePlan& plan) {
    std::vector<std::string> kinds;
    for (PortType kind : {PortType::Serial, PortType::Script, PortType::Jtag, PortType::Svf})
        if (plan.RunsOn(kind))
            kinds.push_back(PortKindName(kind));
    if (kinds.empty())
        return "no port can run it";
    std::string text = kinds.size() == 1 ? "only " : "";
    for (std::size_t i = 0; i < kinds.size(); ++i)
        text += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + kinds[i];
    return text + " can run it";
}

// A step the port cannot do refuses the sequence before the port is opened, except where the
// run itself ends at once with a line of its own and changes nothing on a board: everything in
// script mode, and the version query on JTAG. Those run, with the sentence said first.
std::optional<int> CheckPortCanRun(const CorvaneArguments& a, const SequencePlan& plan,
                                   const CorvaneRequest& request, std::FILE* err) {
    std::optional<std::string> step = plan.StepNotRunOn(request.kind);
    if (!step)
        return std::nullopt;
    std::string sentence = "\"" + request.sequenceName + "\" has a " + *step + " step, which " +
                           PortKindName(request.kind) + " cannot do; " + KindsThatRun(plan);
    bool endsAtOnce = request.kind == PortType::Script ||
                      (request.kind == PortType::Jtag && plan.QueriesVersion());
    if (!endsAtOnce)
        return UsageError(a.parser, err, sentence);
    std::fprintf(err, "corvane-cli: %s\n", sentence.c_str());
    return std::nullopt;
}

// What the sequence needs, and whether the port can do it, before anything runs.
std::optional<int> CheckAgainstPlan(const CorvaneArguments& a, CorvaneRequest& request,
                                    std::FILE* err) {
    OperationParameters& parameters = request.options.parameters;
    const std::string quoted = "\"" + request.sequenceName + "\"";
    parameters.hexFileName = a.Value(a.hex);
    SequencePlan plan(parameters);
    // "-" is standard input, as for other tools; a read-back writes its file, which "-" is not.
    if (parameters.hexFileName == "-") {
        if (plan.Uses("read"))
            return UsageError(a.parser, err,
                              quoted + " writes the HEX file it reads back: name a file with "
                                       "--hex, not -");
        parameters.hexFileName = "/dev/stdin";
    }
    if (plan.HasStrayVersionStep())
        return UsageError(a.parser, err,
                          quoted + " has a version step that is not its first item's own, which "
                                   "no port can run");
    if (parameters.hexFileName.empty() && plan.UsesHexFile())
        return UsageError(a.parser, err, quoted + " needs a HEX file: name it with --hex");
    if (request.kind == PortType::Script && !a.parser.isSet(a.scriptOut))
        return UsageError(a.parser, err,
                          "script mode saves its commands to a file: name it with --script-out");
    if (request.kind == PortType::Svf && !a.parser.isSet(a.svfOut))
        return UsageError(a.parser, err, "SVF mode saves its file: name it with --svf-out");
    if (a.parser.isSet(a.svfFrequency)) {
        bool number = false;
        parameters.svfFrequency = a.parser.value(a.svfFrequency).toDouble(&number);
        if (!number || parameters.svfFrequency < 1 || parameters.svfFrequency > 1e9)
            return UsageError(a.parser, err, "--svf-frequency takes a frequency in Hz, 1 to 1e9");
    }
    if (request.kind == PortType::Svf && plan.ReadsDevice())
        return UsageError(a.parser, err,
                          quoted + " reads from the device, which an SVF file "
                                   "cannot do (--list marks such sequences)");
    return CheckPortCanRun(a, plan, request, err);
}

// The answers, the output file and how the terminal is written to.
void TakeDialogOptions(const CorvaneArguments& a, ConsoleDialog::Options& options, std::FILE* out,
                       std::FILE* err, std::FILE* in) {
    options.parameters.autoMuxCs = !a.parser.isSet(a.manual);
    if (a.parser.isSet(a.yes))
        options.answer = MessageButton::Yes;
    if (a.parser.isSet(a.no))
        options.answer = MessageButton::No;
    if (a.parser.isSet(a.scriptOut))
        options.scriptFile = a.Value(a.scriptOut);
    if (KindOf(options.parameters) == PortType::Svf)
        options.scriptFile = a.Value(a.svfOut);
    options.interactive = isatty(fileno(in)) && isatty(fileno(err));
    // A dumb terminal takes no escape sequences: each line is written once, as to a file.
    const char* terminal = std::getenv("TERM");
    options.jsonLines = a.production->JsonFormat();
    options.liveOutput =
        isatty(fileno(out)) && !(terminal && std::string(terminal) == "dumb") && !options.jsonLines;
    options.stopRequested = [] { return InterruptSignals::Received() != 0; };
}

// The driver, and the cable on it. A driver text that names no driver matters only on a JTAG
// port: without a driver its open fails as any other would.
std::optional<int> MakeRequestedJtagDriver(const CorvaneArguments& a, CorvaneRequest& request,
                                           std::unique_ptr<JtagDriver>& driver, std::FILE* err) {
    request.driverChoice = ChosenJtagDriver(a.Value(a.jtagDriver));
    std::string driverError;
    driver = MakeJtagDriver(request.driverChoice, driverError);
    if (request.kind == PortType::Jtag && !driverError.empty())
        return UsageError(a.parser, err, driverError);
    std::string& cable = request.options.parameters.jtagCable;
    cable = ChosenJtagCable(a.Value(a.jtagCable));
    if (!FindJtagCable(cable))
        return UsageError(a.parser, err,
                          "unknown JTAG cable \"" + cable + "\"; the cables are " + kJtagCableHelp);
    if (a.parser.isSet(a.jtagWorkArea) &&
        !ParseWorkArea(a.parser.value(a.jtagWorkArea), request.options.parameters.jtagWorkArea))
        return UsageError(a.parser, err,
                          "--jtag-work-area takes ADDRESS:SIZE of at least " +
                              std::to_string(NeededJtagWorkAreaBytes()) + " bytes, word-aligned");
    return std::nullopt;
}

// The operation, with its HCI log, and what the terminal is told after it.
int RunRequest(const CorvaneArguments& a, CorvaneRequest request, JtagDriver* driver,
               std::FILE* out, std::FILE* err, std::FILE* in) {
    InterruptSignals interruptions;
    BtsnoopLog packetLog;
    bool logging = a.parser.isSet(a.hciLog);
    std::string logPath = a.Value(a.hciLog);
    if (logging && !packetLog.Open(logPath)) {
        std::fprintf(err, "Error: Failed writing file\ncorvane-cli: %s\n",
                     FileFailure("write", logPath, packetLog.Error()).c_str());
        return 1;
    }
    HintingConsoleDialog dialog(std::move(request.options), request.driverChoice, driver, out, err,
                                in);
    int status = RunOperation(dialog, logging ? &packetLog : nullptr, driver);
    // A wait that the signal ended is no fault of the cable or its server.
    if (dialog.hint && InterruptSignals::Received() == 0) {
        std::fflush(out); // after the progress lines, where they share a terminal
        std::fprintf(err, "Hint: %s\n", dialog.hint->c_str());
    }
    if (logging && !packetLog.Close()) {
        std::fprintf(err, "Error: Failed writing file\ncorvane-cli: %s\n",
                     FileFailure("write", logPath, packetLog.Error()).c_str());
        return 1;
    }
    bool saved = status == 0 && dialog.ScriptFileAsked();
    if (request.kind == PortType::Script && !saved)
        std::fprintf(err, "corvane-cli: no script was saved; %s is left as it was\n",
                     a.Value(a.scriptOut).c_str());
    if (request.kind == PortType::Svf && !saved)
        std::fprintf(err, "corvane-cli: no SVF file was saved; %s is left as it was\n",
                     a.Value(a.svfOut).c_str());
    // A signal that came too late to stop anything leaves the operation's own result.
    if (int signal = InterruptSignals::Received(); signal != 0 && status != 0) {
        std::fprintf(err,
                     "corvane-cli: interrupted by %s: the operation was stopped, and the flash "
                     "may be partly written\n",
                     InterruptSignals::Name(signal));
        return 128 + signal;
    }
    return status;
}

} // namespace

int RunCorvaneCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                          std::FILE* in) {
    CorvaneArguments a;
    if (std::optional<int> status = ParseArguments(a, arguments, out, err))
        return *status;
    CFlashProgrammerXmlHandler configuration;
    if (std::optional<int> status = LoadConfiguration(a, configuration, out, err))
        return *status;
    CorvaneRequest request;
    if (std::optional<int> status = ChooseSequence(a, configuration, request, err))
        return *status;
    if (std::optional<int> status = CheckAgainstPlan(a, request, err))
        return *status;
    TakeDialogOptions(a, request.options, out, err, in);
    std::unique_ptr<JtagDriver> driver;
    if (std::optional<int> status = MakeRequestedJtagDriver(a, request, driver, err))
        return *status;
    return RunRequest(a, std::move(request), driver.get(), out, err, in);
}
