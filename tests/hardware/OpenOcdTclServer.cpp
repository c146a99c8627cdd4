/*
 * Starts openocd in the background on a port picked beforehand and talks to its Tcl server over
 * one link. The constructor writes the configuration, launches the process and polls until the TAP
 * answers by name; FlushCount and Stop then use the same link and process.
 */
#include "tests/hardware/OpenOcdTclServer.h"

#include "tests/sim/SimTargetOpenOcdConfig.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// A port the system just had free on the loopback.
unsigned FreeLoopbackPort() {
    // Binding to port 0 lets the system pick the number, which getsockname reads back; the result
    // stays 0 when either call fails.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    unsigned port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace

OpenOcdTclServer::OpenOcdTclServer(const std::string& folder, const std::string& targetAddress) {
    unsigned port = FreeLoopbackPort();
    std::string config = folder + "/bare-tap.cfg";
    WriteBareTapOpenOcdConfig(config, targetAddress, port);
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/usr/bin/env", "openocd", "-f", config}, folder + "/openocd.out",
        folder + "/openocd.err");
    std::string address = "127.0.0.1:" + std::to_string(port);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // address_ is set only on the expected TAP name, so it stays empty after ten seconds
        // without it.
        if (link_.Connect(address) && link_.Request("jtag names").value_or("") == "sim.cpu") {
            address_ = address;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

long OpenOcdTclServer::FlushCount() {
    std::optional<std::string> count = link_.Request("flush_count");
    // The empty check keeps std::stol from throwing on an empty reply.
    return count && !count->empty() ? std::stol(*count) : -1;
}

void OpenOcdTclServer::Stop() {
    link_.Close();
    process_->Stop(SIGTERM);
}
