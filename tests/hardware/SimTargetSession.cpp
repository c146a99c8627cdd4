/*
 * Starts the simulated target on a TCP port and opens a JTAG session to it.
 */
#include "tests/hardware/SimTargetSession.h"

#include "hardware/RemoteBitbangPortDriver.h"

namespace {

std::vector<std::string> WithTcpPort(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--port", "0"});
    return arguments;
}

} // namespace

SimTargetProcess::SimTargetProcess(std::vector<std::string> arguments)
    : process_(WithTcpPort(std::move(arguments)), CORVANE_SIM_TARGET_PATH) {
    const std::string prefix = "remote_bitbang ";
    if (process_.PortPath().starts_with(prefix))
        address_ = process_.PortPath().substr(prefix.size());
}

JtagSession::JtagSession(const std::string& address)
    : access(std::make_unique<RemoteBitbangPortDriver>(address)) {
    opened = jtag.Open(0);
    // A failed open leaves arm unattached and the core not halted, so tests must check opened
    // before using the session.
    if (opened != 1)
        return;
    arm.Attach(jtag);
    jtag.Start();
    arm.EnterDebugState();
}
