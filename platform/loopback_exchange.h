#pragma once
// One short exchange with a server on the loopback address: connect, say
// something (or nothing), and read the first bytes it answers. It tells a
// server that serves from one that has merely bound its port, which a plain
// connect (ProbeLoopbackPort) cannot.
#include <cstddef>
#include <string>

namespace qx {

struct LoopbackReply {
  enum class Outcome {
    kNoSocket,      // no socket could be made: nothing was asked
    kNotListening,  // the connection was refused or not accepted in time
    kClosed,        // the server closed or reset the connection before enough came
    kSilent,        // connected, but not enough came within the time
    kAnswered,      // at least the wanted number of bytes came
  };
  Outcome outcome = Outcome::kNoSocket;
  std::string bytes;  // what came, whatever the outcome; never more than wanted
};

// Connects to 127.0.0.1:port, sends request when it is not empty, and reads
// until wantBytes bytes have come. timeoutMs bounds the whole exchange, the
// connect included: a port nobody listens on may take a second to refuse on
// Windows, which retries the handshake. Never throws.
LoopbackReply ExchangeOnLoopback(int port, const std::string& request, size_t wantBytes,
                                 int timeoutMs);

}  // namespace qx
