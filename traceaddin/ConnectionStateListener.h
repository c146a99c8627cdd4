#pragma once

#include "traceaddin/ThreadedSocket.h"

// Told of the link's state changes while the setup dialog is open. It may be called on the
// link's connection thread; there it must only hand the report over to its own thread and
// return, as the caller holds a lock meanwhile.
class ConnectionStateListener {
  public:
    virtual void OnConnectionState(ThreadedSocket::LinkState state, int protocolVersion) = 0;

  protected:
    ~ConnectionStateListener() = default;
};
