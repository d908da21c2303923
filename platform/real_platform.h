/*
 * Carries the Platform interface over to the running system. Process, port, clock, random and
 * console calls are defined per operating system, while the loopback exchange, elevation check and
 * service query forward to free functions; the class keeps no data of its own.
 */
#pragma once
#include "platform/elevation.h"
#include "platform/platform.h"

namespace qx {

// The operating system itself.
class RealPlatform : public Platform {
 public:
  ProcessResult RunProcess(const ProcessRequest& req) override;
  PortProbe ProbeLoopbackPort(int port) override;
  LoopbackReply ExchangeOnLoopback(int port, const std::string& request, size_t wantBytes,
                                   int timeoutMs) override {
    // Without the qx:: the name would resolve to this member and call itself endlessly.
    return qx::ExchangeOnLoopback(port, request, wantBytes, timeoutMs);
  }
  void SleepMs(int ms) override;
  LocalDateTime LocalNow() override;
  uint64_t TickCountMs() override;
  void RandomBytes(uint8_t* buf, size_t len) override;
  void ConsoleWrite(const std::string& utf8) override;
  std::string ProgramPath() override;
  bool ProcessElevated() override { return ProcessIsElevated(); }
  std::string DescribePortOwner(int port) override;
  std::optional<ServiceManagerReading> ReadServiceState(const std::string& serviceName) override {
    return AskServiceManager(serviceName);
  }
};

}  // namespace qx
