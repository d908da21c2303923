#include "fakes/fake_platform.h"

namespace qx::test {

ProcessResult FakePlatform::RunProcess(const ProcessRequest& req) {
  {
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
  if (it->second.size() > 1) it->second.pop_front();
  if (!req.wait) r.exitCode = 259;
  return r;
}

std::optional<ServiceManagerReading> FakePlatform::ReadServiceState(
    const std::string& serviceName) {
  if (!serviceManager) return std::nullopt;
  const std::lock_guard<std::mutex> hold(record_.mutex);
  managerAsks.push_back(serviceName);
  auto it = managerReadings.find(serviceName);
  if (it == managerReadings.end() || it->second.empty()) return ServiceManagerReading{};
  ServiceManagerReading r = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  return r;
}

void FakePlatform::Script(const std::string& commandLine, ProcessResult result) {
  scripted[commandLine].push_back(std::move(result));
}

void FakePlatform::RandomBytes(uint8_t* buf, size_t len) {
  for (size_t i = 0; i < len; ++i) buf[i] = nextRandom++;
}

std::vector<std::string> FakePlatform::CommandLines() const {
  const std::lock_guard<std::mutex> hold(record_.mutex);
  std::vector<std::string> out;
  for (const auto& c : commands) out.push_back(c.commandLine);
  return out;
}

}  // namespace qx::test
