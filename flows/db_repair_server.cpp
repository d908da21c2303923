#include "flows/db_repair_server.h"

#include "base/trace.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "services/start_diagnosis.h"

namespace qx {

namespace {

// What MariaDB and MySQL write once they accept connections.
constexpr char kReadyWords[] = "ready for connections";

bool Ready(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (line.find(kReadyWords) != std::string::npos) return true;
  return false;
}

}  // namespace

StepServer::StepServer(Runtime& rt, StepLimits limits)
    : rt_(rt), limits_(limits), endpoint_(LocalOnlyEndpoint(rt.records().mysql.BaseDir)) {
  try {
    errorLog_ = MysqlErrorLogPath(ReadLines(rt.records().mysql.ConfigFile), HostName());
  } catch (const std::exception&) {
    errorLog_.clear();
  }
}

StepServer::~StepServer() {
  if (process_ && process_->Running()) Stop();
}

StepRun StepServer::Start(const std::vector<std::string>& switches) {
  std::vector<std::string> argv = {rt_.records().mysql.ServerExe,
                                   "--defaults-file=" + rt_.records().mysql.ConfigFile};
  argv.insert(argv.end(), endpoint_.serverSwitches.begin(), endpoint_.serverSwitches.end());
  argv.insert(argv.end(), switches.begin(), switches.end());
  const std::string line = JoinCommandLine(argv);
  TraceWrite(rt_, "repair step server", line, true);
  const LogMark mark = MarkLog(errorLog_);
  process_ = StartServerProcess(line, rt_.records().mysql.BaseDir);
  return Watch(mark);
}

StepRun StepServer::RunToEnd(const std::vector<std::string>& switches) {
  StepRun run = Start(switches);
  // A server that went on to serve after its recovery is stopped here.
  if (run.outcome == StepStart::kUp) Stop();
  return run;
}

StepRun StepServer::Watch(const LogMark& mark) {
  StepRun run;
  const uint64_t started = rt_.platform.TickCountMs();
  uint64_t lastGrowth = started;
  uint64_t lastSize = mark.size;
  for (;;) {
    const std::string gained = LogGainedSince(errorLog_, mark);
    run.lines = SplitLines(gained);
    if (Ready(run.lines) && process_->Running()) {
      run.outcome = StepStart::kUp;
      return run;
    }
    if (!process_->Running()) {
      // The last words may have come after the last look.
      run.lines = SplitLines(LogGainedSince(errorLog_, mark));
      run.outcome = StepStart::kFailed;
      return run;
    }
    const uint64_t now = rt_.platform.TickCountMs();
    const uint64_t size = FileSize(errorLog_).value_or(0);
    if (size != lastSize) {
      lastSize = size;
      lastGrowth = now;
    }
    if (Cut() || now - lastGrowth >= static_cast<uint64_t>(limits_.quietMs) ||
        now - started >= static_cast<uint64_t>(limits_.readyMs)) {
      run.outcome = Cut() ? StepStart::kEnded : StepStart::kStuck;
      process_->EndHard();
      run.lines = SplitLines(LogGainedSince(errorLog_, mark));
      return run;
    }
    rt_.platform.SleepMs(limits_.pollMs);
  }
}

bool StepServer::Stop() {
  if (!process_ || !process_->Running()) return true;
  process_->AskToEnd();
  const uint64_t started = rt_.platform.TickCountMs();
  while (process_->Running()) {
    if (rt_.platform.TickCountMs() - started >= static_cast<uint64_t>(limits_.stopMs)) {
      process_->EndHard();
      return false;
    }
    rt_.platform.SleepMs(limits_.pollMs);
  }
  return true;
}

}  // namespace qx
