#pragma once
// The two servers of the stack, told apart by a value rather than by their
// service names, which appear only in command lines and messages.
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/runtime.h"

namespace qx {

enum class Server { kWeb, kDatabase };
inline constexpr std::array<Server, 2> kServers{Server::kWeb, Server::kDatabase};

// What both server records hold, reached through the server: apache's or
// mysql's fields themselves, not copies.
struct ServerRecord {
  const std::string& ServiceName;
  std::string& Status;
  int32_t& Port;
  const std::string& Exe;  // apache.Exe, mysql.ServerExe
  const std::string& ConfigFile;
  const std::string& ConfigTemplate;
};
struct ConstServerRecord {
  const std::string& ServiceName;
  const std::string& Status;
  const int32_t& Port;
  const std::string& Exe;
  const std::string& ConfigFile;
  const std::string& ConfigTemplate;
};
ServerRecord RecordOf(Records& records, Server server);
ConstServerRecord RecordOf(const Records& records, Server server);

// An entry point that is given a service name resolves it once. A name that
// is neither server's is a fault of the caller: nothing is run or written for
// it, and the error reaches the user (the window's box, qxctl's exit 1).
class UnknownServiceError : public std::runtime_error {
 public:
  explicit UnknownServiceError(const std::string& serviceName)
      : std::runtime_error("Unknown service: " + serviceName) {}
};
Server ServerNamed(const Records& records, const std::string& serviceName);  // or throws
// The same for a caller with a quiet answer of its own: nothing when unknown.
std::optional<Server> FindServer(const Records& records, const std::string& serviceName);

}  // namespace qx
