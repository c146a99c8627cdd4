#pragma once

#include <atomic>
#include <string>
#include <thread>

// A remote_bitbang relay on the loopback that counts the rising TCK edges its clients send on
// to the server at targetAddress (HOST:PORT): the JTAG clock a real adapter would have to
// produce. One client at a time; the count runs on across clients.
class TckEdgeRelay {
  public:
    explicit TckEdgeRelay(const std::string& targetAddress);
    ~TckEdgeRelay();
    TckEdgeRelay(const TckEdgeRelay&) = delete;
    TckEdgeRelay& operator=(const TckEdgeRelay&) = delete;

    // 127.0.0.1:PORT to give the client; empty when the relay could not listen.
    const std::string& Address() const { return address_; }
    long long Edges() const { return edges_.load(); }
    // Answers the server sent back, each ending a client's wait: its round trips.
    long long Replies() const { return replies_.load(); }

  private:
    void Serve();
    void Relay(int client, int server);
    void Count(const char* bytes, long length);

    std::string target_;
    std::string address_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::atomic<long long> edges_{0};
    std::atomic<long long> replies_{0};
    bool tckHigh_ = false;
    std::thread thread_;
};
