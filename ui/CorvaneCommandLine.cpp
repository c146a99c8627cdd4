#include "CorvaneCommandLine.h"

#include "AutoResetEvent.h"
#include "BtsnoopLog.h"
#include "CFlashProgrammerCoreThread.h"
#include "CFlashProgrammerGuiInterface.h"
#include "CFlashProgrammerHciInterface.h"
#include "CFlashProgrammerXmlHandler.h"
#include "ConsoleDialog.h"
#include "CorvaneSettings.h"
#include "FailureText.h"
#include "InterruptSignals.h"
#include "SerialPortList.h"

#include "CJTAGPort.h"
#include "CTalvixPort.h"
#include "JtagCables.h"
#include "JtagDriverChoice.h"
#include "JtagDriverSetting.h"
#include "JtagHints.h"
#include "JtagWorkArea.h"
#include "ParallelPortList.h"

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
    "PORT is a serial device path (/dev/ttyUSB0), \"script\" to write the commands as a script\n"
    "file instead, jtag:1 to jtag:3 for a JTAG cable on LPT1 to LPT3, or \"svf\" to write the\n"
    "JTAG form as an SVF file for a JTAG player. TYPE and SEQUENCE are names from the\n"
    "configuration (see --list); put them in quotes when they hold blanks.\n"
    "\n"
    "The progress list goes to standard output: on a terminal the running lines are rewritten\n"
    "in place with a progress bar, otherwise each line is written once in its final form.\n"
    "Messages go to standard error as \"Information: ...\", \"Warning: ...\" or \"Error: ...\".\n"
    "Questions are answered by --yes or --no, or asked on the terminal; with neither and no\n"
    "terminal the answer is No. In script mode the script is saved to --script-out, which\n"
    "must be given; sequences that wait for an erase or read the device cannot run there\n"
    "(--list marks them). In SVF mode the file is saved to --svf-out, which must be given; its\n"
    "waits are the flash's worst-case times in TCK clocks at the file's FREQUENCY, and its\n"
    "checks (the core halted in ARM state, erase done, each block programmed, verify) are TDO\n"
    "compares that stop the player; sequences that read from the device cannot run there.\n"
    "\n"
    "The configuration is Data/Corvane.xml in the current folder or under the install folder,\n"
    "unless --config names one. Boot loaders are always looked up in the Data folder.\n"
    "\n"
    "--list-ports prints one port a line: its device path, a tab and what is known of it.\n"
    "Ports the system does not enumerate (a simulated board's pseudo-terminal) can be named\n"
    "in the setting \"Extra Ports\" (~/.config/Talvix/Corvane.conf), separated by ';'.\n"
    "Parallel ports are listed with their base address and the jtag:N that reaches them.\n"
    "\n"
    "The JTAG cable's port is reached through a driver: --jtag-driver, else the environment\n"
    "variable TALVIX_JTAG_DRIVER, else the setting \"JTAG Driver\", else ppdev. A driver is\n"
    "ppdev (/dev/parportN, the port whose base address is LPTn's, else the n-th), direct (port\n"
    "I/O, root only), or \"remote_bitbang HOST:PORT\" (or a Unix socket path): a cable at the\n"
    "far end of OpenOCD's remote_bitbang protocol, such as corvane-sim-target, or\n"
    "\"openocd HOST:PORT\": any adapter through a running OpenOCD's Tcl server (OpenOCD on\n"
    "this machine, configured with the adapter and a bare TAP, no target; see the README).\n"
    "The cable on the parallel port is --jtag-cable, else the setting \"JTAG Cable\": default\n"
    "(TDI pin 2, TCK 3, TMS 4, TDO 13, pin 8 looped back to pin 10), wiggler (TMS pin 3,\n"
    "TCK 4, TDI 5, TDO 11, nSRST pin 2 and nTRST pin 6 high, buffer power pin 9) or dlc5\n"
    "(Parallel Cable III style: TDI pin 2, TCK 3, TMS 4, TDO 13, pin 6 high). Cables without\n"
    "the loop-back wire cannot be detected.\n"
    "\n"
    "Ctrl-C (SIGINT), SIGTERM or SIGHUP (the terminal closed) stops the operation at its next\n"
    "safe point; the flash may then be partly written. A reader of standard output that goes\n"
    "away (| head) does not stop it: the progress lines are dropped from then on.\n"
    "\n"
    "Exit status: 0 when the operation ended successfully, 1 when it failed, 2 for bad\n"
    "arguments, 130, 143 or 129 when SIGINT, SIGTERM or SIGHUP stopped it.";

struct Choice {
    std::optional<ConsoleDialog::Options> options;
    int status = 0;
};

QByteArray HelpText(const QCommandLineParser& parser) {
    return parser.helpText().replace("<executable_name>", "corvane-cli").toUtf8();
}

int UsageError(const QCommandLineParser& parser, std::FILE* err, const std::string& problem) {
    // The reason stays on screen: only the usage line follows it, not the whole help.
    QByteArray usage = HelpText(parser).split('\n').front();
    std::fprintf(err, "corvane-cli: %s\n%s\nTry 'corvane-cli --help' for more information.\n",
                 problem.c_str(), usage.constData());
    return 2;
}

std::optional<OperationParameters> ParsePort(const std::string& port,
                                             OperationParameters parameters) {
    if (port == "script") {
        parameters.portSelection = MakePortSelection(PortType::Script, 0);
    } else if (port == "svf") {
        parameters.portSelection = MakePortSelection(PortType::Svf, 0);
    } else if (port.starts_with("jtag:")) {
        std::string lpt = port.substr(5);
        if (lpt != "1" && lpt != "2" && lpt != "3")
            return std::nullopt;
        parameters.portSelection =
            MakePortSelection(PortType::Jtag, static_cast<std::uint16_t>(lpt[0] - '1'));
    } else if (!port.empty()) {
        parameters.portSelection = MakePortSelection(PortType::Serial, 0);
        parameters.serialDevice = port;
    } else {
        return std::nullopt;
    }
    return parameters;
}

std::string Names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += "\n  " + name;
    return text;
}

// Script mode cannot wait for an erase or read anything from the device.
bool WritableAsScript(const FlashType& type, std::size_t sequenceIndex) {
    OperationParameters parameters;
    parameters.flashType = type;
    parameters.sequenceIndex = static_cast<std::uint8_t>(sequenceIndex);
    std::vector<std::string> keywords = CFlashProgrammerHciInterface::SequenceKeywords(parameters);
    return std::none_of(keywords.begin(), keywords.end(), [](const std::string& keyword) {
        return keyword == "wait" || keyword == "read" || keyword == "verify" ||
               keyword == "version";
    });
}

// An SVF file cannot read anything from the device.
bool WritableAsSvf(const FlashType& type, std::size_t sequenceIndex) {
    OperationParameters parameters;
    parameters.flashType = type;
    parameters.sequenceIndex = static_cast<std::uint8_t>(sequenceIndex);
    return !CFlashProgrammerHciInterface::SequenceReadsBack(parameters);
}

void ListTypes(const CFlashProgrammerXmlHandler& config, std::FILE* out) {
    std::fprintf(out, "%s\n", config.ConfigTitle().c_str());
    for (const FlashType& type : config.FlashTypes()) {
        std::fprintf(out, "\n%s\n", type.name.c_str());
        for (std::size_t i = 0; i < type.sequences.size(); ++i)
            std::fprintf(out, "    %s%s%s\n", type.sequences[i].name.c_str(),
                         WritableAsScript(type, i) ? "" : "  (not in script mode)",
                         WritableAsSvf(type, i) ? "" : "  (not in SVF mode)");
    }
}

// Each parallel port with the jtag:N names that reach it.
void ListParallelPortsWithNames(std::FILE* out, std::FILE* err) {
    std::vector<ParallelPortEntry> ports = ListParallelPorts();
    if (ports.empty())
        std::fputs("No parallel port found (ppdev: modules parport_pc and ppdev).\n", err);
    for (const ParallelPortEntry& port : ports) {
        std::string names;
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
    if (ports.empty())
        std::fputs("No serial port found.\n", err);
    for (const SerialPortEntry& port : ports)
        std::fprintf(out, "%s\t%s\n", port.path.c_str(), port.description.c_str());
    ListParallelPortsWithNames(out, err);
}

// Keeps the hint for a JTAG line that says the cable or its port could not be had.
class HintingConsoleDialog : public ConsoleDialog {
  public:
    HintingConsoleDialog(Options options, std::string jtagDriver, const CTalvixPort& talvixPort,
                         std::FILE* out, std::FILE* err, std::FILE* in)
        : ConsoleDialog(std::move(options), out, err, in), jtagDriver_(std::move(jtagDriver)),
          talvixPort_(talvixPort) {}

    void AddMessage(const std::string& text) override {
        ConsoleDialog::AddMessage(text);
        if (std::optional<std::string> found = JtagHint(text, jtagDriver_, talvixPort_.PortBusy()))
            hint = *found;
    }

    std::optional<std::string> hint;

  private:
    std::string jtagDriver_;
    const CTalvixPort& talvixPort_;
};

int RunOperation(ConsoleDialog& dialog, BtsnoopLog* packetLog, CTalvixPort& talvixPort) {
    auto& bridge = CFlashProgrammerGuiInterface::Instance();
    bridge.SetDialog(&dialog);
    AutoResetEvent go;
    CFlashProgrammerCoreThread worker(go, InstallFolder);
    worker.SetPacketLog(packetLog);
    worker.SetTalvixPort(&talvixPort);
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

} // namespace

int RunCorvaneCommandLine(const std::vector<std::string>& arguments, std::FILE* out, std::FILE* err,
                          std::FILE* in) {
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    QCommandLineOption version("version", "Show the version and exit.");
    QCommandLineOption config("config", "Use the configuration FILE.", "FILE");
    QCommandLineOption list("list", "List the memory types and their sequences, and exit.");
    QCommandLineOption listPorts("list-ports",
                                 "List the serial ports found, with the paths of the setting "
                                 "\"Extra Ports\", and exit.");
    QCommandLineOption port("port", "The port: a serial device path, script or jtag:1..3.", "PORT");
    QCommandLineOption type("type", "The memory type, by name.", "TYPE");
    QCommandLineOption sequence("sequence", "The sequence of that type, by name.", "SEQUENCE");
    QCommandLineOption hex("hex", "The HEX file to program, load, verify or read into.", "FILE");
    QCommandLineOption manual("manual-cs0",
                              "Ask to move the MUX_CS jumper instead of driving it with DTR.");
    QCommandLineOption scriptOut("script-out", "Save the script of script mode to FILE.", "FILE");
    QCommandLineOption svfOut("svf-out", "Save the SVF file of SVF mode to FILE.", "FILE");
    QCommandLineOption svfFrequency("svf-frequency",
                                    "The TCK frequency the SVF file is for, in Hz (default "
                                    "1000000): its waits are counted in these clocks.",
                                    "HZ");
    QCommandLineOption hciLog("hci-log",
                              "Record every HCI packet in FILE (btsnoop format, for packet "
                              "analysers).",
                              "FILE");
    QCommandLineOption jtagDriver("jtag-driver",
                                  "Reach the JTAG cable's port through DRIVER: ppdev, direct, "
                                  "\"remote_bitbang ADDRESS\", or \"openocd HOST:PORT\".",
                                  "DRIVER");
    QCommandLineOption jtagCable(
        "jtag-cable", "The JTAG cable on the parallel port: default, wiggler or dlc5.", "CABLE");
    QCommandLineOption jtagWorkArea("jtag-work-area",
                                    "Program the flash through a loader in the board's RAM at "
                                    "ADDRESS, SIZE bytes (e.g. 0x00800000:0x10000).",
                                    "ADDRESS:SIZE");
    QCommandLineOption yes("yes", "Answer Yes to every question.");
    QCommandLineOption no("no", "Answer No to every question.");
    parser.addOptions({help, version, config, list, listPorts, port, type, sequence, hex, manual,
                       scriptOut, svfOut, svfFrequency, hciLog, jtagDriver, jtagCable, jtagWorkArea,
                       yes, no});

    QStringList args;
    for (const auto& argument : arguments)
        args << QString::fromStdString(argument);
    if (!parser.parse(args))
        return UsageError(parser, err, parser.errorText().toStdString());
    if (parser.isSet(help)) {
        std::fputs(HelpText(parser).constData(), out);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fprintf(out, "corvane-cli %s\n", TALVIX_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return UsageError(parser, err, "unexpected argument");
    if (parser.isSet(listPorts)) {
        ListPorts(out, err);
        return 0;
    }
    if (parser.isSet(yes) && parser.isSet(no))
        return UsageError(parser, err, "--yes and --no exclude each other");
    if (!parser.isSet(list) &&
        !(parser.isSet(port) && parser.isSet(type) && parser.isSet(sequence)))
        return UsageError(parser, err, "name --port, --type and --sequence, or --list");

    CFlashProgrammerXmlHandler configuration;
    bool loaded = parser.isSet(config) ? configuration.LoadFile(parser.value(config).toStdString())
                                       : configuration.Load(InstallFolder);
    if (!loaded) {
        std::fprintf(err, "Error: Cannot Find XML file\ncorvane-cli: %s\n",
                     configuration.LoadFailure().c_str());
        return 1;
    }
    if (parser.isSet(list)) {
        ListTypes(configuration, out);
        return 0;
    }

    ConsoleDialog::Options options;
    std::optional<OperationParameters> parameters =
        ParsePort(parser.value(port).toStdString(), options.parameters);
    if (!parameters)
        return UsageError(parser, err, "unknown port \"" + parser.value(port).toStdString() + "\"");
    options.parameters = *parameters;

    const auto& types = configuration.FlashTypes();
    std::string typeName = parser.value(type).toStdString();
    auto chosenType = std::find_if(types.begin(), types.end(),
                                   [&](const FlashType& t) { return t.name == typeName; });
    if (chosenType == types.end()) {
        std::vector<std::string> names;
        for (const FlashType& t : types)
            names.push_back(t.name);
        std::fprintf(err, "corvane-cli: unknown memory type \"%s\"; the types are:%s\n",
                     typeName.c_str(), Names(names).c_str());
        return 2;
    }
    std::string sequenceName = parser.value(sequence).toStdString();
    const auto& sequences = chosenType->sequences;
    auto chosenSequence =
        std::find_if(sequences.begin(), sequences.end(),
                     [&](const SequenceItem& s) { return s.name == sequenceName; });
    if (chosenSequence == sequences.end() || sequences.size() > 255) {
        std::vector<std::string> names;
        for (const SequenceItem& s : sequences)
            names.push_back(s.name);
        std::fprintf(err, "corvane-cli: unknown sequence \"%s\" of \"%s\"; its sequences are:%s\n",
                     sequenceName.c_str(), typeName.c_str(), Names(names).c_str());
        return 2;
    }

    options.parameters.flashType = *chosenType;
    options.parameters.sequenceIndex =
        static_cast<std::uint8_t>(chosenSequence - sequences.begin());
    options.parameters.hexFileName = parser.value(hex).toStdString();
    if (options.parameters.hexFileName.empty() &&
        CFlashProgrammerHciInterface::SequenceNeedsFile(options.parameters))
        return UsageError(parser, err,
                          "\"" + sequenceName + "\" needs a HEX file: name it with --hex");
    bool scriptMode = PortTypeOf(options.parameters.portSelection) ==
                      static_cast<std::uint16_t>(PortType::Script);
    if (scriptMode && !parser.isSet(scriptOut))
        return UsageError(parser, err,
                          "script mode saves its commands to a file: name it with --script-out");
    bool svfMode =
        PortTypeOf(options.parameters.portSelection) == static_cast<std::uint16_t>(PortType::Svf);
    if (svfMode && !parser.isSet(svfOut))
        return UsageError(parser, err, "SVF mode saves its file: name it with --svf-out");
    if (parser.isSet(svfFrequency)) {
        bool number = false;
        options.parameters.svfFrequency = parser.value(svfFrequency).toDouble(&number);
        if (!number || options.parameters.svfFrequency < 1 || options.parameters.svfFrequency > 1e9)
            return UsageError(parser, err, "--svf-frequency takes a frequency in Hz, 1 to 1e9");
    }
    if (svfMode && CFlashProgrammerHciInterface::SequenceReadsBack(options.parameters))
        return UsageError(parser, err,
                          "\"" + sequenceName +
                              "\" reads from the device, which an SVF file "
                              "cannot do (--list marks such sequences)");
    options.parameters.autoMuxCs = !parser.isSet(manual);
    if (parser.isSet(yes))
        options.answer = MessageButton::Yes;
    if (parser.isSet(no))
        options.answer = MessageButton::No;
    if (parser.isSet(scriptOut))
        options.scriptFile = parser.value(scriptOut).toStdString();
    if (svfMode)
        options.scriptFile = parser.value(svfOut).toStdString();
    options.interactive = isatty(fileno(in)) && isatty(fileno(err));
    // A dumb terminal takes no escape sequences: each line is written once, as to a file.
    const char* terminal = std::getenv("TERM");
    options.liveOutput = isatty(fileno(out)) && !(terminal && std::string(terminal) == "dumb");
    InterruptSignals interruptions;
    options.stopRequested = [] { return InterruptSignals::Received() != 0; };

    std::string driverChoice = ChosenJtagDriver(parser.value(jtagDriver).toStdString());
    std::string driverError;
    CTalvixPort talvixPort(MakeJtagDriver(driverChoice, driverError));
    if (PortTypeOf(options.parameters.portSelection) ==
            static_cast<std::uint16_t>(PortType::Jtag) &&
        !driverError.empty())
        return UsageError(parser, err, driverError);

    options.parameters.jtagCable = ChosenJtagCable(parser.value(jtagCable).toStdString());
    if (!FindJtagCable(options.parameters.jtagCable))
        return UsageError(parser, err,
                          "unknown JTAG cable \"" + options.parameters.jtagCable +
                              "\"; the cables are " + kJtagCableHelp);

    if (parser.isSet(jtagWorkArea) &&
        !ParseWorkArea(parser.value(jtagWorkArea), options.parameters.jtagWorkArea))
        return UsageError(parser, err,
                          "--jtag-work-area takes ADDRESS:SIZE of at least " +
                              std::to_string(NeededJtagWorkAreaBytes()) + " bytes, word-aligned");

    BtsnoopLog packetLog;
    bool logging = parser.isSet(hciLog);
    std::string logPath = parser.value(hciLog).toStdString();
    if (logging && !packetLog.Open(logPath)) {
        std::fprintf(err, "Error: Failed writing file\ncorvane-cli: %s\n",
                     FileFailure("write", logPath, packetLog.Error()).c_str());
        return 1;
    }
    HintingConsoleDialog dialog(std::move(options), driverChoice, talvixPort, out, err, in);
    int status = RunOperation(dialog, logging ? &packetLog : nullptr, talvixPort);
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
    if (scriptMode && (status != 0 || !dialog.ScriptFileAsked()))
        std::fprintf(err, "corvane-cli: no script was saved; %s is left as it was\n",
                     parser.value(scriptOut).toUtf8().constData());
    if (svfMode && (status != 0 || !dialog.ScriptFileAsked()))
        std::fprintf(err, "corvane-cli: no SVF file was saved; %s is left as it was\n",
                     parser.value(svfOut).toUtf8().constData());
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
