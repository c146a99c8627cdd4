#include "ui/JtagHints.h"

namespace {

// The address after the driver's name, or "its address".
std::string AddressAfter(const std::string& driverChoice, std::size_t nameLength) {
    // For "remote_bitbang host:5000" and length 14 the search skips the blank and returns
    // "host:5000"; with nothing but the name it finds no address and the general words stand in.
    std::size_t address = driverChoice.find_first_not_of(' ', nameLength);
    return address == std::string::npos ? "its address" : driverChoice.substr(address);
}

} // namespace

std::optional<std::string> JtagHint(const std::string& progressLine,
                                    const std::string& driverChoice, bool portBusy) {
    if (progressLine == "ERROR - Cable not detected.")
        return "the port answered but the cable's loop-back (pin 8 to pin 10) did not: check that "
               "the JTAG cable is plugged into that port (jtag:1 to jtag:3 are LPT1 to LPT3)";
    if (progressLine != "ERROR - Parallel port access.")
        return std::nullopt;
    // Only the start is compared because an address follows the name. The 14 passed below is the
    // length of this name, as 7 is that of "openocd"; change them together.
    if (driverChoice.starts_with("remote_bitbang"))
        return "check that a remote_bitbang server (corvane-sim-target, for one) listens at " +
               AddressAfter(driverChoice, 14) + ", or that the connection to it was not lost";
    if (driverChoice.starts_with("openocd"))
        return "check that OpenOCD runs on this machine with its Tcl server at " +
               AddressAfter(driverChoice, 7) +
               " and a bare TAP for the board (see the README), and that OpenOCD did not lose "
               "its adapter or the board";
    if (driverChoice == "direct")
        return "the direct driver needs root on an x86 machine; the ppdev driver is the usual "
               "choice";
    // Reached only when the choice is none of the three drivers above, so portBusy has no effect
    // on their hints; an empty choice also comes here.
    if (portBusy)
        return "another driver holds the parallel port: most often the printer driver lp, which "
               "Debian and Ubuntu load by default; unload it with sudo modprobe -r lp (and "
               "blacklist it in /etc/modprobe.d to keep it off), or end the program that has the "
               "port";
    return "check that the modules parport_pc and ppdev are loaded (ls /dev/parport*), that you "
           "are in the group lp (sudo usermod -aG lp $USER, then log in again), and that no "
           "other program holds the port; --list-ports shows the parallel ports found";
}
