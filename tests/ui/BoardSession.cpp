/*
 * Starts a simulated board with its flash dump in a temporary folder, runs the command-line
 * program against the board's port and checks what ended up in flash. The constructor launches the
 * board before a run asks for its port path, and the runs of one session act on that same board.
 * The flash check stops the board, so it comes last.
 */
#include "tests/ui/BoardSession.h"

#include "tests/common/CommandOutput.h"

#include <algorithm>
#include <csignal>

BoardSession::BoardSession(const std::vector<std::string>& faults,
                           std::vector<std::string> options) {
    if (std::find(options.begin(), options.end(), "--erase-time-ms") == options.end())
        options.insert(options.end(), {"--erase-time-ms", "300"});
    std::vector<std::string> arguments{"--family", "4", "--major", "2",
                                       "--minor",  "1", "--dump",  dir.File("flash.hex")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    for (const std::string& fault : faults)
        arguments.insert(arguments.end(), {"--fault", fault});
    board = std::make_unique<SimBoardProcess>(arguments);
    image = dir.File("image.hex");
    CommandOutput("srec_cat -generate 0 0x10000 -random -o " + image + " -intel");
}

std::vector<std::string> BoardSession::Arguments(const std::string& sequence,
                                                 const std::string& hex) const {
    return {"--port",     board->PortPath(), "--type", kBoardFlashType,
            "--sequence", sequence,          "--hex",  hex,
            "--yes",      "--hci-log",       Log()};
}

int BoardSession::Run(const std::string& sequence, const std::string& hex) {
    CliProcess cli(dir, Arguments(sequence, hex));
    int status = cli.Wait();
    output = cli.Output();
    return status;
}

bool BoardSession::FlashHolds(const std::string& hex) {
    // The dump is written when the board exits, so the process must end before the file is read.
    board->Stop();
    // The crop cuts the dump to the 64 KB the image covers, since srec_cmp also counts data beyond
    // it as a difference. The echo runs only when the comparison exits with 0.
    return CommandOutput("srec_cat " + dir.File("flash.hex") +
                         " -intel -crop 0 0x10000 -o - -intel | srec_cmp - -intel " + hex +
                         " -intel && echo same") == "same\n";
}

std::pair<std::chrono::steady_clock::duration, int> StopWith(CliProcess& cli, int signal) {
    auto sent = std::chrono::steady_clock::now();
    kill(cli.Pid(), signal);
    int status = cli.Wait(std::chrono::seconds(5));
    return {std::chrono::steady_clock::now() - sent, status};
}
