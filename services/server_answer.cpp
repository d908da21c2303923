#include "services/server_answer.h"

namespace qx {

bool IsHttpStatusLine(const std::string& firstBytes) {
  return firstBytes.rfind("HTTP/", 0) == 0;
}

bool IsDatabaseGreeting(const std::string& firstBytes) {
  if (firstBytes.size() < kAnswerBytes) return false;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(firstBytes[i]); };
  const unsigned length = byte(0) | (byte(1) << 8) | (byte(2) << 16);
  const bool firstPacket = length > 0 && byte(3) == 0;
  return firstPacket && (byte(4) == 0x0a || byte(4) == 0xff);
}

bool ServerAnswers(Runtime& rt, Server server, int timeoutMs) {
  return ServerAnswersOn(rt.platform, server, RecordOf(rt.records(), server).Port, timeoutMs);
}

bool ServerAnswersOn(Platform& platform, Server server, int port, int timeoutMs) {
  // The web server waits to be asked; the database server speaks first.
  const bool web = server == Server::kWeb;
  const LoopbackReply reply =
      platform.ExchangeOnLoopback(port, web ? kWebAskRequest : "", kAnswerBytes, timeoutMs);
  // A greeting is judged by its bytes alone: an error packet is shorter than
  // a greeting and may be followed by the server's close.
  return web ? IsHttpStatusLine(reply.bytes) : IsDatabaseGreeting(reply.bytes);
}

}  // namespace qx
