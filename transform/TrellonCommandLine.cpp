#include "transform/TrellonCommandLine.h"

#include "common/FailureText.h"
#include "common/SafeFileWriter.h"
#include "transform/SaveOutput.h"
#include "transform/TransformScript.h"

#include <QCommandLineParser>
#include <QStringList>

#include <cerrno>
#include <optional>

namespace {

constexpr const char* kDescription =
    "Turns a binary Bluetooth script (.bts) into C arrays, a Norvik tester procedure\n"
    "or a plain byte list.\n"
    "\n"
    "Forms:\n"
    "  single  one C byte array per packet, and a list of pointers to them (default)\n"
    "  double  one brace block per packet, for a two-dimensional C array\n"
    "  norvik  a procedure for the Norvik tester's script language\n"
    "  data    all packet bytes as one comma-separated list\n"
    "\n"
    "Without -o the text goes to standard output with CR LF line ends. With -o it is\n"
    "saved as the dialog's Save As does: LF line ends for norvik, CR LF otherwise; an\n"
    "existing file is replaced only once the new one is completely written. The data\n"
    "form never writes the PACKETS_COUNT line or remarks, and norvik never writes\n"
    "PACKETS_COUNT.\n"
    "\n"
    "Exit status: 0 on success, 1 when the transform or the write failed, 2 for bad\n"
    "arguments.";

// Names must match exactly, including case; an empty result means the name is unknown and lets the
// caller word the error.
std::optional<OutputForm> ParseForm(const QString& name) {
    if (name == "single")
        return OutputForm::SingleArray;
    if (name == "double")
        return OutputForm::DoubleArray;
    if (name == "norvik")
        return OutputForm::NorvikScript;
    if (name == "data")
        return OutputForm::DataOnly;
    return std::nullopt;
}

// The parser names the program after the application object, which a terminal tool has none of.
QByteArray HelpText(const QCommandLineParser& parser) {
    return parser.helpText().replace("<executable_name>", "trellon-cli").toUtf8();
}

// Returns the exit status for bad arguments, so callers can print the problem and leave in one
// statement. The usage line is the first line of the parser's help text.
int UsageError(QCommandLineParser& parser, std::FILE* err, const QString& problem) {
    // The reason stays on screen: only the usage line follows it, not the whole help.
    QByteArray usage = HelpText(parser).split('\n').front();
    std::fprintf(err, "trellon-cli: %s\n%s\nTry 'trellon-cli --help' for more information.\n",
                 problem.toUtf8().constData(), usage.constData());
    return 2;
}

bool WriteToStream(std::FILE* out, std::string_view text, int& error) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

int RunTrellonCommandLine(const std::vector<std::string>& arguments, std::FILE* out,
                          std::FILE* err) {
    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    QCommandLineOption version("version", "Show the version and exit.");
    QCommandLineOption form("form", "Output form: single, double, norvik or data.", "FORM",
                            "single");
    QCommandLineOption noCount("no-packets-count", "Leave out the #define PACKETS_COUNT line.");
    QCommandLineOption noRemarks("no-remarks", "Leave out the script's remarks.");
    QCommandLineOption output("o", "Save the result to FILE instead of standard output.", "FILE");
    parser.addOptions({help, version, form, noCount, noRemarks, output});
    parser.addPositionalArgument("SCRIPT.bts", "The binary Bluetooth script to transform.");

    QStringList args;
    for (const auto& argument : arguments)
        args << QString::fromStdString(argument);
    if (!parser.parse(args))
        return UsageError(parser, err, parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(HelpText(parser).constData(), out);
        return 0;
    }
    if (parser.isSet(version)) {
        std::fprintf(out, "trellon-cli %s\n", TALVIX_VERSION);
        return 0;
    }
    std::optional<OutputForm> chosen = ParseForm(parser.value(form));
    if (!chosen)
        return UsageError(parser, err, "unknown form \"" + parser.value(form) + "\"");
    if (parser.positionalArguments().size() != 1)
        return UsageError(parser, err, "name exactly one script");

    TransformOptions options;
    options.outputForm = *chosen;
    options.insertPacketsCount = !parser.isSet(noCount) && *chosen != OutputForm::DataOnly;
    options.insertRemarks = !parser.isSet(noRemarks) && *chosen != OutputForm::DataOnly;
    options.scriptPath = parser.positionalArguments().front().toStdString();

    TransformReport report;
    std::string target = parser.value(output).toStdString();
    bool toFile = parser.isSet(output);
    SafeFileWriter file;
    bool fileOpen = false;
    int error = 0;
    // The file is opened with the first piece, once the script was found good: a script that
    // cannot be read leaves an existing file alone.
    auto write = [&](std::string_view piece) {
        if (!toFile)
            return WriteToStream(out, piece, error);
        fileOpen = fileOpen || file.Open(target);
        return fileOpen && file.Write(TextForSaving(*chosen, piece));
    };
    TransformResult result = TransformScriptTo(options, write, &report);
    if (toFile && !(result == TransformResult::Done && file.Commit())) {
        error = file.Error();
        file.Abort();
        result = result == TransformResult::Failed ? result : TransformResult::WriteFailed;
    }
    if (result == TransformResult::Failed) {
        std::fprintf(err, "Transform Failed\ntrellon-cli: %s\n", report.failure.c_str());
        return 1;
    }
    if (!report.warning.empty())
        std::fprintf(err, "trellon-cli: warning: %s\n", report.warning.c_str());
    if (result == TransformResult::WriteFailed) {
        std::string what = toFile ? target : "standard output";
        std::fprintf(err, "Failed writing file\ntrellon-cli: %s\n",
                     FileFailure("write", what, error).c_str());
        return 1;
    }
    return 0;
}
