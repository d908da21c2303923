/*
 * Decides whether a server really serves by the first bytes it sends, since an open port alone may
 * belong to another program. The first test feeds bytes to the two recognisers directly. The
 * second sends ServerAnswers through real sockets to a small local listener, whose port is put
 * into the server's record before each call.
 */
#include "services/server_answer.h"

#include <gtest/gtest.h>

#include "fakes/fake_ui.h"
#include "platform/real_platform.h"
#include "support/loopback_listener.h"

namespace qx::test {
namespace {

// Builds packets that contain zero bytes, at which a plain string literal would end when converted
// to std::string. Taking ints allows values such as 0xff without a narrowing error.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A greeting needs more than its four header bytes: the length must not be 0, the sequence number
// must be 0, and the byte after them decides. All three length bytes count: 0, 0, 1 means 65536,
// not 0.
TEST(ServerAnswerBytes, StatusLinesAndFirstPacketsAreToldFromAnythingElse) {
  struct {
    const char* what;
    std::string bytes;
    bool http, greeting;
  } cases[] = {
      {"status line", "HTTP/", true, false},
      {"401 of the access guard", "HTTP/1.1 401 Unauthorized", true, false},
      {"lower case is not HTTP", "http/", false, false},
      {"an HTML page without a status line", "<html", false, false},
      {"nothing", "", false, false},
      {"greeting, protocol 10", Bytes({0x4a, 0, 0, 0, 0x0a}), false, true},
      {"error packet (too many connections)", Bytes({0x17, 0, 0, 0, 0xff}), false, true},
      {"greeting over 64 KiB of length bytes", Bytes({0x00, 0x00, 0x01, 0, 0x0a}), false, true},
      {"length 0", Bytes({0, 0, 0, 0, 0x0a}), false, false},
      {"sequence 1", Bytes({0x4a, 0, 0, 1, 0x0a}), false, false},
      {"protocol 9", Bytes({0x4a, 0, 0, 0, 0x09}), false, false},
      {"only the header", Bytes({0x4a, 0, 0, 0}), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IsHttpStatusLine(c.bytes), c.http);
    EXPECT_EQ(IsDatabaseGreeting(c.bytes), c.greeting);
  }
}

// Each server asked on its recorded port, against a tiny server that
// answers, stays silent, hangs up or speaks the other protocol.
TEST(ServerAnswerProbe, AServerServesOnlyWhenItAnswersInItsOwnProtocol) {
  using Act = LoopbackListener::Act;
  const std::string greeting = Bytes({0x4a, 0, 0, 0, 0x0a}) + "5.7.44";
  const std::string refusal = Bytes({0x17, 0, 0, 0, 0xff, 0x10, 0x04}) + "Too many connections";
  struct {
    const char* what;
    Server server;
    Act act;
    std::string answer;
    bool serves;
  } cases[] = {
      {"web: 200", Server::kWeb, Act::kAnswer, "HTTP/1.1 200 OK\r\n\r\n", true},
      {"web: 401", Server::kWeb, Act::kAnswer, "HTTP/1.1 401 Unauthorized\r\n\r\n", true},
      {"web: silent", Server::kWeb, Act::kSilent, "", false},
      {"web: hangs up", Server::kWeb, Act::kClose, "", false},
      {"web: speaks the database's protocol", Server::kWeb, Act::kGreet, greeting, false},
      {"database: greeting", Server::kDatabase, Act::kGreet, greeting, true},
      {"database: error packet", Server::kDatabase, Act::kGreet, refusal, true},
      {"database: silent", Server::kDatabase, Act::kSilent, "", false},
      {"database: hangs up", Server::kDatabase, Act::kClose, "", false},
      {"database: a web server on its port", Server::kDatabase, Act::kAnswer,
       "HTTP/1.1 200 OK\r\n\r\n", false},
  };
  // The real platform is used because the probe has to open actual connections.
  RealPlatform platform;
  FakeUi ui;
  Runtime rt(platform, ui);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The listener lives for one row, and its port is known only once it exists, so it is created
    // before the record is filled.
    LoopbackListener server(c.act, c.answer);
    RecordOf(rt.records(), c.server).Port = server.port();
    EXPECT_EQ(ServerAnswers(rt, c.server, 300), c.serves);
    if (c.act == Act::kAnswer && c.server == Server::kWeb) {
      // A whole request, or a real server waits for its end.
      EXPECT_EQ(server.LastRequest().substr(server.LastRequest().size() - 4), "\r\n\r\n");
    }
  }
  // Covers a refused connection, which none of the rows above produces because each has a
  // listener.
  RecordOf(rt.records(), Server::kWeb).Port = LoopbackListener::FreePort();
  EXPECT_FALSE(ServerAnswers(rt, Server::kWeb, 300)) << "nobody listening";
}

}  // namespace
}  // namespace qx::test
