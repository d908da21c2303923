#include "flows/db_repair_server.h"

#include <optional>
#include <utility>

#include "base/trace.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "services/start_diagnosis.h"

namespace qx {

namespace {

// What MariaDB and MySQL write once they accept connections.
constexpr char kReadyWords[] = "ready for connections";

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

namespace {

// What a start wrote, read forward as it grows: a server may dump whole
// pages into its log (a corrupted InnoDB page is 16 KB of hex), so no
// bounded read from the start would reach its ready line. Only the lines a
// cause can be told from are kept, and only so many.
class LogFollower {
 public:
  LogFollower(std::string path, const LogMark& mark) : path_(std::move(path)), at_(mark.size) {
    // A log replaced since the mark is read from its start.
    const std::optional<uint64_t> size = FileSize(path_);
    if (size && *size < mark.size) at_ = 0;
  }
  // Reads what came since the last call; true when the log grew.
  bool Poll() {
    bool grew = false;
    for (int chunk = 0; chunk < kChunksPerPoll; ++chunk) {
      std::string bytes;
      try {
        bytes = ReadFileRange(path_, at_, kChunkBytes);
      } catch (const std::exception&) {
        return grew;
      }
      const size_t lastBreak = bytes.find_last_of('\n');
      if (lastBreak == std::string::npos) return grew;  // no complete line yet
      bytes.resize(lastBreak + 1);
      at_ += bytes.size();
      grew = true;
      for (std::string& line : SplitLines(std::move(bytes))) Keep(std::move(line));
    }
    return grew;
  }
  bool ready() const { return ready_; }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static constexpr size_t kChunkBytes = 64 * 1024;
  static constexpr int kChunksPerPoll = 64;
  static constexpr size_t kMaxLines = 200;

  void Keep(std::string line) {
    if (line.find(kReadyWords) != std::string::npos) ready_ = true;
    const bool telling =
        line.find("[ERROR]") != std::string::npos || line.find("[Warning]") != std::string::npos;
    if (telling && lines_.size() < kMaxLines) lines_.push_back(std::move(line));
  }

  std::string path_;
  uint64_t at_ = 0;
  bool ready_ = false;
  std::vector<std::string> lines_;
};

}  // namespace

StepRun StepServer::Watch(const LogMark& mark) {
  StepRun run;
  LogFollower log(errorLog_, mark);
  const uint64_t started = rt_.platform.TickCountMs();
  uint64_t lastGrowth = started;
  for (;;) {
    const bool running = process_->Running();
    // The last words may come between the look at the process and the log.
    if (log.Poll()) lastGrowth = rt_.platform.TickCountMs();
    run.lines = log.lines();
    if (log.ready() && running) {
      run.outcome = StepStart::kUp;
      return run;
    }
    if (!running) {
      log.Poll();
      run.lines = log.lines();
      run.outcome = StepStart::kFailed;
      return run;
    }
    const uint64_t now = rt_.platform.TickCountMs();
    if (Cut() || now - lastGrowth >= static_cast<uint64_t>(limits_.quietMs) ||
        now - started >= static_cast<uint64_t>(limits_.readyMs)) {
      run.outcome = Cut() ? StepStart::kEnded : StepStart::kStuck;
      process_->EndHard();
      log.Poll();
      run.lines = log.lines();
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
