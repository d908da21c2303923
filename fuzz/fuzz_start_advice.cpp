// The two new readers of other programs' words: netsh's request-queue view
// (any text gives queues whose registrations come from it) and the lines a
// failed server left (any lines give at most one cause, of the table, whose
// values are short).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/files.h"
#include "services/http_sys_owner.h"
#include "services/start_advice.h"
#include "services/start_advice_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int port = in.ConsumeIntegralInRange<int>(1, 65535);
  const bool web = in.ConsumeBool();
  const int exitCode = in.ConsumeIntegral<int>();
  const std::vector<std::string> lines = qx::SplitLines(in.ConsumeRemainingBytesAsString());

  const auto queues = qx::ParseRequestQueues(lines);
  for (const auto& q : queues)
    for (const auto& url : q.urls) {
      const int p = qx::RegisteredUrlPort(url);
      FUZZ_CHECK(p == -1 || (p >= 1 && p <= 65535));
    }
  const auto regs = qx::RegistrationsOnPort(queues, port);
  FUZZ_CHECK(regs.size() <= queues.size());
  for (const auto& reg : regs)
    for (uint32_t pid : reg.pids) {
      const bool known = std::any_of(queues.begin(), queues.end(), [pid](const qx::RequestQueue& q) {
        return q.controllerPid == pid ||
               std::find(q.pids.begin(), q.pids.end(), pid) != q.pids.end();
      });
      FUZZ_CHECK(known);
    }
  (void)qx::DescribeRegistrations(regs);

  const auto server = web ? qx::Server::kWeb : qx::Server::kDatabase;
  const auto match = qx::MatchKnownCause(server, lines, exitCode);
  if (match) {
    const auto causes = qx::KnownCauses();
    FUZZ_CHECK(std::any_of(causes.begin(), causes.end(), [&](const qx::KnownCause& c) {
      return c.server == server && c.key == match->key;
    }));
    FUZZ_CHECK(match->values.size() <= 2);
    for (const auto& v : match->values) FUZZ_CHECK(v.size() <= 400);
  }
  return 0;
}
