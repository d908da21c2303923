/*
 * Answers process, service-manager and loopback requests from what a test set up beforehand, with
 * fixed defaults where it set nothing. Command lines and ports are recorded before a reply is
 * chosen, so a test can check failed requests too. Queued replies are used up in order, so the
 * order of calls matters.
 */
#include "fakes/fake_platform.h"

namespace qx::test {

ProcessResult FakePlatform::RunProcess(const ProcessRequest& req) {
  {
    // The lock ends with this block: a handler that calls CommandLines() would otherwise deadlock
    // on the same mutex.
    const std::lock_guard<std::mutex> hold(record_.mutex);
    commands.push_back(req);
  }
  if (failingPrograms.count(req.commandLine)) throw ProcessStartError("start failed", 2);
  if (req.detached) {
    // As the real one: started and let go, nothing read.
    if (handler) handler(req);
    return ProcessResult{};
  }
  if (handler) return handler(req);
  auto it = scripted.find(req.commandLine);
  if (it == scripted.end() || it->second.empty()) {
    ProcessResult r;
    r.exitCode = req.wait ? 0 : 259;
    return r;
  }
  ProcessResult r = it->second.front();
  // With A and B queued, three calls get A, B, B.
  if (it->second.size() > 1) it->second.pop_front();
  // Without a wait, 259 replaces even a scripted exit code, but a handler's result passes through
  // unchanged.
  if (!req.wait) r.exitCode = 259;
  return r;
}

std::optional<ServiceManagerReading> FakePlatform::ReadServiceState(
    const std::string& serviceName) {
  if (!serviceManager) return std::nullopt;
  const std::lock_guard<std::mutex> hold(record_.mutex);
  managerAsks.push_back(serviceName);
  auto it = managerReadings.find(serviceName);
  // An empty reading means not registered, while nullopt above means there is no manager to ask.
  if (it == managerReadings.end() || it->second.empty()) return ServiceManagerReading{};
  ServiceManagerReading r = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  return r;
}

void FakePlatform::Script(const std::string& commandLine, ProcessResult result) {
  scripted[commandLine].push_back(std::move(result));
}

void FakePlatform::RandomBytes(uint8_t* buf, size_t len) {
  // The counter runs on across calls and wraps after 255: two 4-byte requests give 0 to 3, then 4
  // to 7.
  for (size_t i = 0; i < len; ++i) buf[i] = nextRandom++;
}

std::vector<std::string> FakePlatform::CommandLines() const {
  const std::lock_guard<std::mutex> hold(record_.mutex);
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.commandLine);
  return out;
}

LoopbackReply FakePlatform::ExchangeOnLoopback(int port, const std::string& request,
                                               size_t wantBytes, int timeoutMs) {
  exchangedPorts.push_back(port);
  LoopbackReply reply;
  if (exchangeHandler) {
    reply = exchangeHandler(port, request);
  } else if (auto it = loopbackReplies.find(port); it != loopbackReplies.end()) {
    reply = it->second;
  } else {
    reply.outcome = LoopbackReply::Outcome::kAnswered;
    // The length is explicit because the greeting holds zero bytes: 5 + 6 = 11. The literal is
    // split so that \x0a does not take in the 5 after it.
    reply.bytes = request.empty() ? std::string(
                                        "\x4a\0\0\0\x0a"
                                        "5.7.44",
                                        11)
                                  : std::string("HTTP/1.1 200 OK\r\n");
  }
  if (reply.bytes.size() > wantBytes) reply.bytes.resize(wantBytes);
  if (reply.outcome == LoopbackReply::Outcome::kSilent && timeoutMs > 0)
    ticks += static_cast<uint64_t>(timeoutMs);
  return reply;
}

}  // namespace qx::test
