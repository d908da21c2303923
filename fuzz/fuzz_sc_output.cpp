// What "sc query" and "sc qc" print, as the status query and the install-path
// check read it: any output (binary, huge lines, a service pending for ever)
// gives one of the four status words, and the path check says false only for
// a registered path that is not this installation's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fakes/fake_platform.h"
#include "fakes/fake_ui.h"
#include "fuzz_check.h"
#include "services/service_status.h"

namespace {

bool AnyLineHas(const std::vector<std::string>& outputs, const char* word) {
  for (const auto& out : outputs)
    if (out.find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  qx::test::FakePlatform platform;
  qx::test::FakeUi ui;
  qx::Runtime rt(platform, ui);
  rt.DebugMode = in.ConsumeIntegralInRange<int32_t>(0, 2);  // level 2 traces every line
  rt.records().apache.ServiceName = "apacheqx";
  rt.records().mysql.ServiceName = "mysqlqx";
  rt.records().apache.Exe = "C:\\qx\\apache\\bin\\httpd.exe";
  rt.records().mysql.ServerExe = "C:\\qx\\mysql\\bin\\mysqld.exe";
  const std::string service = in.ConsumeBool() ? "apacheqx" : "mysqlqx";

  // Successive answers to "sc query" (the last one repeats, so a pending
  // service stays pending), then the answer to "sc qc" on both streams.
  std::vector<std::string> queries;
  const size_t count = in.ConsumeIntegralInRange<size_t>(1, 4);
  for (size_t i = 0; i < count; ++i) queries.push_back(in.ConsumeRandomLengthString(1024));
  const std::string qcOut = in.ConsumeRandomLengthString(1024);
  const std::string qcErr = in.ConsumeRemainingBytesAsString();
  size_t answered = 0;
  platform.handler = [&](const qx::ProcessRequest& req) {
    qx::ProcessResult r;
    if (req.commandLine == "sc query " + service) {
      r.out = queries[answered < queries.size() ? answered : queries.size() - 1];
      ++answered;
    } else if (req.commandLine == "sc qc " + service) {
      r.out = qcOut;
      r.err = qcErr;
    }
    // Time passes while sc runs, so a pending service is given up quickly.
    platform.ticks += 7000;
    return r;
  };

  const std::string status = qx::GetServiceStatus(rt, service);
  FUZZ_CHECK(status == "running" || status == "stopped" || status == "failed" ||
             status == "unknown");
  FUZZ_CHECK(status ==
             (service == "apacheqx" ? rt.records().apache.Status : rt.records().mysql.Status));
  FUZZ_CHECK(answered >= 1 && answered <= 10);
  const std::vector<std::string> seen(queries.begin(),
                                      queries.begin() + std::min(answered, queries.size()));
  if (status == "running") FUZZ_CHECK(AnyLineHas(seen, "RUNNING"));
  if (status == "stopped") FUZZ_CHECK(AnyLineHas(seen, "STOPPED"));
  if (status == "failed") FUZZ_CHECK(AnyLineHas(seen, "1060"));

  // Standard output runs into standard error byte for byte: a last output line
  // without a break joins the first error line.
  const bool ours = qx::checkSevicePath(rt, service);
  if (!ours) FUZZ_CHECK(AnyLineHas({qcOut + qcErr}, "BINARY_PATH_NAME"));
  return 0;
}
