#include "base/server.h"

namespace qx {

ServerRecord RecordOf(Records& r, Server server) {
  if (server == Server::kWeb)
    return {r.apache.ServiceName, r.apache.Status,     r.apache.Port,
            r.apache.Exe,         r.apache.ConfigFile, r.apache.ConfigTemplate};
  return {r.mysql.ServiceName, r.mysql.Status,     r.mysql.Port,
          r.mysql.ServerExe,   r.mysql.ConfigFile, r.mysql.ConfigTemplate};
}

ConstServerRecord RecordOf(const Records& r, Server server) {
  if (server == Server::kWeb)
    return {r.apache.ServiceName, r.apache.Status,     r.apache.Port,
            r.apache.Exe,         r.apache.ConfigFile, r.apache.ConfigTemplate};
  return {r.mysql.ServiceName, r.mysql.Status,     r.mysql.Port,
          r.mysql.ServerExe,   r.mysql.ConfigFile, r.mysql.ConfigTemplate};
}

std::optional<Server> FindServer(const Records& r, const std::string& serviceName) {
  for (Server server : kServers)
    if (serviceName == RecordOf(r, server).ServiceName) return server;
  return std::nullopt;
}

Server ServerNamed(const Records& r, const std::string& serviceName) {
  if (const std::optional<Server> server = FindServer(r, serviceName)) return *server;
  throw UnknownServiceError(serviceName);
}

}  // namespace qx
