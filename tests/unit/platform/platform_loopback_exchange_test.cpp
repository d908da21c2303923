/*
 * Checks how one exchange with a server on a local port is classified. A scripted listener plays
 * the server: it answers, greets, closes or stays silent, and the outcome and the bytes received
 * are compared with the case. Ports without a listener and the time spent on a silent server have
 * tests of their own.
 */
#include "platform/loopback_exchange.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/loopback_listener.h"

namespace qx::test {
namespace {

using Outcome = LoopbackReply::Outcome;
using Act = LoopbackListener::Act;

struct ExchangeCase {
  const char* what;
  Act act;
  std::string answer;
  std::string request;
  // Bytes to wait for. The reply stops there even if more was sent, so the status line comes back
  // as "HTTP/".
  size_t want;
  Outcome outcome;
  std::string bytes;
};

TEST(LoopbackExchange, TellsAnsweringSilentAndClosingServersApart) {
  const ExchangeCase cases[] = {
      {"a status line", Act::kAnswer, "HTTP/1.1 401 Unauthorized\r\n", "HEAD / HTTP/1.0\r\n\r\n", 5,
       Outcome::kAnswered, "HTTP/"},
      {"a greeting, nothing asked", Act::kGreet, std::string("\x4a\0\0\0\x0a", 5), "", 5,
       Outcome::kAnswered, std::string("\x4a\0\0\0\x0a", 5)},
      {"fewer bytes, then the close", Act::kGreet, "HT", "", 5, Outcome::kClosed, "HT"},
      {"closes at once", Act::kClose, "", "x", 5, Outcome::kClosed, ""},
      {"accepts and says nothing", Act::kSilent, "", "x", 5, Outcome::kSilent, ""},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackListener server(c.act, c.answer);
    const LoopbackReply reply = ExchangeOnLoopback(server.port(), c.request, c.want, 300);
    EXPECT_EQ(reply.outcome, c.outcome);
    EXPECT_EQ(reply.bytes, c.bytes);
    if (c.act == Act::kAnswer) {
      EXPECT_EQ(server.LastRequest(), c.request);
    }
  }
}

TEST(LoopbackExchange, NobodyListeningAndPortsTcpCannotCarryAreNotListening) {
  // Cut to 16 bits, 70000 would become port 4464, where some other server might answer.
  for (int port : {LoopbackListener::FreePort(), 0, -1, 65536, 70000}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(ExchangeOnLoopback(port, "x", 5, 300).outcome, Outcome::kNotListening);
  }
}

TEST(LoopbackExchange, ASilentServerCostsTheTimeoutAndNoMore) {
  LoopbackListener server(Act::kSilent);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ExchangeOnLoopback(server.port(), "", 5, 250).outcome, Outcome::kSilent);
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound sits 50 ms under the timeout, the upper one far above it to allow for a busy
  // machine.
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

}  // namespace
}  // namespace qx::test
