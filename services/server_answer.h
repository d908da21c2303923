#pragma once
// Whether a started server serves: the web server answers an HTTP request
// with a status line, whatever the status (a 401 of the access guard counts);
// the database server greets a new connection with its protocol's first
// packet, or refuses it with an error packet, which it can only do running.
#include <cstddef>
#include <string>

#include "base/runtime.h"
#include "base/server.h"

namespace qx {

// Answered by the server itself: no handler, no PHP and no access rule runs
// for it, so a product page that waits for the database does not hold the
// answer back.
inline constexpr const char* kWebAskRequest = "OPTIONS * HTTP/1.0\r\n\r\n";
// "HTTP/" of a status line, or a packet header and the byte after it.
inline constexpr size_t kAnswerBytes = 5;

// The first bytes start a status line.
bool IsHttpStatusLine(const std::string& firstBytes);
// The first bytes are the header of a first packet (a length other than 0,
// sequence 0) followed by protocol version 10's greeting or an error packet.
bool IsDatabaseGreeting(const std::string& firstBytes);

// One question to the server on its recorded port, bounded by timeoutMs.
bool ServerAnswers(Runtime& rt, Server server, int timeoutMs);
// The same on a port given, for a caller that holds no records.
bool ServerAnswersOn(Platform& platform, Server server, int port, int timeoutMs);

}  // namespace qx
