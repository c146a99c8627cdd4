#pragma once

#include "ThreadedSocket.h"

// Told of the link's state changes while the setup dialog is open; may be called on the link's
// connection thread.
class ConnectionStateListener {
  public:
    virtual void OnConnectionState(ThreadedSocket::LinkState state, int protocolVersion) = 0;

  protected:
    ~ConnectionStateListener() = default;
};
