/*
 * Gets a database server that no longer starts running again, working on its data folder only
 * after a full copy has been made and checked. RepairDatabase tests the preconditions, asks,
 * copies, and then climbs a ladder of steps; the causes found in the server's own log lines decide
 * which steps run. The Ladder object carries this state along: trial starts add causes to it, so
 * one step's start can make a later step due. Files in the way are moved into the copy, not
 * deleted. If the steps do not help and the log pointed to InnoDB, the data is exported instead of
 * repaired. The real service is started only at the end, after a trial start has succeeded.
 */
#include "flows/db_repair.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "base/command_runner.h"
#include "base/format.h"
#include "base/panel.h"
#include "base/shown_text.h"
#include "base/status_words.h"
#include "platform/commandline.h"
#include "platform/data_folder.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "platform/paths.h"
#include "platform/process_alive.h"
#include "services/service_control.h"
#include "services/service_status.h"
#include "services/start_advice.h"
#include "services/start_diagnosis.h"
#include "services/start_failure_cause.h"

namespace qx {

namespace {

// InnoDB's recovery levels a rescue may use: 5 and 6 skip the undo and redo
// logs and can damage a data folder further, so they are never used on the
// user's own.
constexpr int kHighestRescueLevel = 4;

std::string Num(uint64_t n) {
  return std::to_string(n);
}

// State of one repair. Refusal sets the data folder, MakeCheckedCopy the two copy paths, and the
// trial starts fill in the rest. Causes only accumulate: nothing takes a step out of the set once
// a start has put it there.
struct Ladder {
  std::string data;        // the data folder, without a trailing separator
  std::string copy;        // the checked copy
  std::string movedAside;  // copy + "moved-aside"
  bool ariaControlDamaged = false;
  std::vector<std::string> crashedSystemTables;  // names in the mysql database
  std::set<RepairStep> steps;
};

// Callers append their own separator, so trailing ones are removed here, several if need be. The
// size test keeps a path that is nothing but "/" from becoming empty.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == kPathSep)) path.pop_back();
  return path;
}

// What the user reads of a path or a line from outside: no control characters.
std::string Shown(const std::string& text) {
  return EscapeControls(text);
}

void Say(Runtime& rt, const std::string& key, const std::string& def,
         std::initializer_list<FormatArg> args = {}) {
  PrintMessage(rt, Format(Lang(rt, key, def), args));
}

// ---- preconditions ---------------------------------------------------------

bool ServerStillThere(Runtime& rt, const std::vector<std::string>& optionLines) {
  const std::string status = GetServiceStatus(rt, rt.records().mysql.ServiceName);
  // Every status other than stopped or not installed counts as running, so a service caught
  // between two states blocks the repair too.
  if (status != kStatusStopped && status != kStatusNotInstalled) return true;
  // A server ended hard leaves its pid file; one still running keeps it.
  const std::string pidFile = MysqlPidFilePath(optionLines, HostName());
  // Without a pid file path the service status alone decides; the same goes for a pid file that is
  // missing or cannot be read.
  if (pidFile.empty()) return false;
  const RegularFileRead read = ReadRegularFile(pidFile, 64);
  if (read.outcome != ReadOutcome::kRead) return false;
  long pid = 0;
  // Reads the leading digits and stops at the first other byte: "4312" and a newline give 4312. An
  // empty file or one that starts with a letter leaves 0, which counts as no process.
  for (char c : read.bytes) {
    if (c < '0' || c > '9') break;
    pid = pid * 10 + (c - '0');
    if (pid > 1000000000) return false;
  }
  return pid > 0 && ProcessAlive(pid);
}

// The refusal's words, or nothing when the repair may go on.
std::optional<std::string> Refusal(Runtime& rt, const RepairOptions& options, Ladder& ladder,
                                   FolderCensus& census) {
  // Besides the verdict this fills ladder.data and the census. The caller needs both afterwards:
  // the size goes into the question, and the census is what the copy is measured against.
  const Records& r = rt.records();
  std::vector<std::string> optionLines;
  try {
    optionLines = ReadLines(r.mysql.ConfigFile);
  } catch (const std::exception&) {
    return Format(
        Lang(rt, "message/repairNoConfig", "找不到 %s：请先启动一次数据库服务，让它生成配置文件。"),
        {Shown(r.mysql.ConfigFile)});
  }
  std::string data = MysqlDataFolder(optionLines);
  // An option file that names no data folder falls back to "data" under BaseDir, which is joined
  // without a separator and so has to end in one.
  if (data.empty()) data = r.mysql.BaseDir + "data";
  ladder.data = Trimmed(NativeSeparators(data));
  // This test has to come before the census: a server still at work would change the files while
  // they are counted, and the copy could then not be matched against the count.
  if (ServerStillThere(rt, optionLines)) {
    return Lang(rt, "message/repairServerRunning",
                "数据库服务仍在运行（或它的进程仍在）：请先停止服务，再修复数据库。");
  }
  census = TakeCensus(ladder.data);
  if (census.isLink) {
    return Format(Lang(rt, "message/repairDataIsLink",
                       "数据文件夹 %s 是一个链接：请让它指向的文件夹代替它，再修复。"),
                  {Shown(ladder.data)});
  }
  if (!census.readable) {
    return Format(Lang(rt, "message/repairDataUnreadable", "无法读取数据文件夹：%s"),
                  {Shown(census.error)});
  }
  if (!census.special.empty()) {
    return Format(Lang(rt, "message/repairDataSpecial",
                       "数据文件夹中有既不是文件也不是文件夹的项目（例如 %s）：请先把它移走。"),
                  {Shown(census.special.front())});
  }
  const std::optional<uint64_t> free =
      options.freeBytes ? options.freeBytes(ladder.data) : FreeBytesOnDrive(ladder.data);
  // Asks for a tenth more than the folder holds: 5,000,000,000 bytes need 5,500,000,000 free. When
  // the free space cannot be told, the repair is refused as well and the message shows "?".
  const uint64_t needed = census.bytes + census.bytes / 10;
  if (!free || *free < needed) {
    return Format(
        Lang(rt, "message/repairNoSpace",
             "磁盘剩余空间不足以复制数据文件夹：需要 %s 字节，只有 %s 字节。请先腾出空间。"),
        {Num(needed), free ? Num(*free) : std::string("?")});
  }
  return std::nullopt;
}

// ---- the copy ----------------------------------------------------------------

bool MakeCheckedCopy(Runtime& rt, const RepairOptions& options, Ladder& ladder,
                     const FolderCensus& before) {
  ladder.copy = rt.records().mysql.BaseDir + "data-copy-" + FolderStamp(rt.platform.LocalNow());
  // The folder for files moved out of the way lies inside the copy, so everything needed to go
  // back to the earlier state stays in one place.
  ladder.movedAside = ladder.copy + Sep() + "moved-aside";
  Say(rt, "message/repairCopying", "正在把数据文件夹复制到 %s ……", {Shown(ladder.copy)});
  const std::atomic<bool>* cut = options.limits.cut;
  // The callback answers whether to go on: true until the cut flag is set, and true throughout
  // when the caller gave no flag.
  std::string error = CopyFolderTree(ladder.data, ladder.copy, [cut] { return !cut || !*cut; });
  if (error.empty()) {
    const FolderCensus after = TakeCensus(ladder.copy);
    // The copy is counted the same way as the source, and both the number of files and the total
    // bytes must agree; one file too few is enough to fail. This happens before moved-aside is
    // created, so nothing but the copied tree is counted.
    if (!after.readable || after.files != before.files || after.bytes != before.bytes) {
      error = Format(Lang(rt, "message/repairCopyDiffers",
                          "副本与数据文件夹不一致（%s 个文件 %s 字节，应为 %s 个文件 %s 字节）"),
                     {Num(after.files), Num(after.bytes), Num(before.files), Num(before.bytes)});
    }
  }
  if (!error.empty()) {
    Say(rt, "message/repairCopyFailed", "复制数据文件夹失败：%s。数据文件夹没有任何改动。",
        {Shown(error)});
    return false;
  }
  // Created now, while the data folder is still untouched, so that a failure can end the repair
  // without any change to undo.
  if (!MakeDirs(ladder.movedAside)) {
    Say(rt, "message/repairCopyFailed", "复制数据文件夹失败：%s。数据文件夹没有任何改动。",
        {Shown(ladder.movedAside)});
    return false;
  }
  Say(rt, "message/repairCopied", "副本已核对：%s 个文件，%s 字节，与数据文件夹一致。",
      {Num(before.files), Num(before.bytes)});
  return true;
}

// Keeps only the last part of the path, so "tc.log" from the data folder ends up as
// moved-aside/tc.log. On false the calling step gives up with kFailed instead of starting the
// server on a half-cleared folder.
bool MoveIntoCopy(Runtime& rt, const Ladder& ladder, const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string error = MoveAside(path, ladder.movedAside + Sep() + name);
  if (!error.empty()) {
    Say(rt, "message/repairMoveFailed", "无法把 %s 移到副本中：%s", {Shown(name), Shown(error)});
    return false;
  }
  Say(rt, "message/repairMovedAside", "已把 %s 移到 %s", {Shown(name), Shown(ladder.movedAside)});
  return true;
}

// ---- what the server said ----------------------------------------------------

// "./mysql/db" or ".\mysql\db": "db" when it is a plain table name.
std::optional<std::string> SystemTableName(const std::string& value) {
  const size_t sep = value.find_last_of("/\\");
  const std::string name = sep == std::string::npos ? value : value.substr(sep + 1);
  if (name.empty() || name.size() > 64) return std::nullopt;
  // Only listed characters pass because the name is later put between backquotes in a REPAIR TABLE
  // statement, where a backquote of its own would end the quoting. "db" passes; "db-1" is dropped.
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return std::nullopt;
  }
  return name;
}

void NoteCauses(Ladder& ladder, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // Each line is matched on its own, because a match carries a single cause. Given all lines at
    // once, a log that shows both Aria and InnoDB damage could yield just one of them.
    const std::optional<KnownCauseMatch> match = MatchKnownCause(Server::kDatabase, {line});
    if (!match || match->repair == RepairStep::kNone) continue;
    ladder.steps.insert(match->repair);
    if (match->repair == RepairStep::kAria && line.find("aria control file") != std::string::npos)
      ladder.ariaControlDamaged = true;
    if (match->repair == RepairStep::kSystemTables && !match->values.empty()) {
      if (const std::optional<std::string> t = SystemTableName(match->values.front())) {
        // The server may name the same table on several lines; it is kept once, in the order first
        // seen, so it is repaired once.
        if (std::find(ladder.crashedSystemTables.begin(), ladder.crashedSystemTables.end(), *t) ==
            ladder.crashedSystemTables.end())
          ladder.crashedSystemTables.push_back(*t);
      }
    }
  }
}

void ShowServerLines(Runtime& rt, const std::vector<std::string>& lines) {
  std::string gained;
  for (const std::string& line : lines) gained += line + "\n";
  const std::vector<std::string> cause = ErrorLogCause(gained);
  for (const std::string& line : cause) PrintMessage(rt, "  " + line);
}

// ---- a start and its outcome -------------------------------------------------

// Starts the server with the switches and says how it went; stops it again
// when it came up (the caller starts the service at the end).
StepStart TryStart(Runtime& rt, StepServer& server, Ladder& ladder,
                   const std::vector<std::string>& switches, bool keepUp = false) {
  // An exception from the start becomes kFailed, so the ladder can still try its next step. With
  // keepUp a server that came up is left running, and the caller must stop it before any other
  // start.
  Say(rt, "message/repairTrialStart", "正在启动数据库服务器（不联网）%s ……",
      {switches.empty() ? std::string() : " " + JoinCommandLine(switches)});
  StepRun run;
  try {
    run = server.Start(switches);
  } catch (const std::exception& e) {
    PrintMessage(rt, Shown(e.what()));
    return StepStart::kFailed;
  }
  // Causes are noted before the outcome is looked at, so even a failed or stuck start helps to
  // choose the steps that follow.
  NoteCauses(ladder, run.lines);
  switch (run.outcome) {
    case StepStart::kUp:
      Say(rt, "message/repairServerUp", "数据库服务器已能启动。");
      if (!keepUp) server.Stop();
      break;
    case StepStart::kFailed:
      Say(rt, "message/repairServerFailed", "数据库服务器未能启动：");
      ShowServerLines(rt, run.lines);
      break;
    case StepStart::kStuck:
      Say(rt, "message/repairStuck",
          "数据库服务器卡在恢复中（stuck in recovery）：日志长时间没有新行，已结束它。");
      // Seen with a truncated or zeroed Aria log.
      ladder.steps.insert(RepairStep::kAria);
      break;
    // Nothing is said here: the outcome travels up to RepairDatabase, which tells the user once
    // that the repair was ended.
    case StepStart::kEnded:
      break;
  }
  return run.outcome;
}

// ---- the steps -----------------------------------------------------------------

StepStart AriaStep(Runtime& rt, StepServer& server, Ladder& ladder) {
  Say(rt, "message/repairStepAria",
      "修复步骤：用 aria_chk 修复每个 Aria 表，再把 Aria 日志移到副本中。");
  const std::string ariaChk = rt.records().mysql.BaseDir + "bin" + Sep() + "aria_chk.exe";
  std::vector<std::string> tables = FindFilesEndingIn(ladder.data, ".MAI");
  std::sort(tables.begin(), tables.end());
  // A MySQL stack has no Aria and no aria_chk: its logs still go aside.
  if (!tables.empty() && !FileExists(ariaChk)) {
    Say(rt, "message/repairNoAriaChk", "找不到 %s，Aria 表无法检查。", {Shown(ariaChk)});
    // With the list emptied the loop below does nothing, the summary reports 0 tables, and the
    // step still goes on to move the logs.
    tables.clear();
  }
  int failed = 0;
  for (const std::string& index : tables) {
    // Cuts the four characters of ".MAI", so ".../mysql/db.MAI" is handed to aria_chk as
    // ".../mysql/db".
    const std::string table = index.substr(0, index.size() - 4);
    const CommandOutput out = ExecuteCommand(
        rt, JoinCommandLine({ariaChk, "--datadir=" + ladder.data, "-r", table}), {.wait = true});
    // A table that aria_chk cannot repair is counted and shown with at most three lines of output,
    // but it does not end the step; the start at the end decides.
    if (out.exitCode != 0) {
      ++failed;
      Say(rt, "message/repairAriaTableFailed", "aria_chk 未能修复 %s（退出码 %s）",
          {Shown(table), std::to_string(out.exitCode)});
      for (size_t i = 0; i < out.lines.size() && i < 3; ++i)
        PrintMessage(rt, "  " + Shown(out.lines[i]));
    }
  }
  Say(rt, "message/repairAriaChecked", "aria_chk 已处理 %s 个 Aria 表，%s 个失败。",
      {std::to_string(tables.size()), std::to_string(failed)});
  std::vector<std::string> logs;
  for (const std::string& name : ListFileNames(ladder.data))
    if (name.rfind("aria_log.", 0) == 0) logs.push_back(name);
  // The prefix above ends in a dot, so it finds "aria_log.00000001" but not the control file. That
  // one is moved only when a log line spoke of it.
  if (ladder.ariaControlDamaged) logs.push_back("aria_log_control");
  std::sort(logs.begin(), logs.end());
  for (const std::string& name : logs) {
    if (!MoveIntoCopy(rt, ladder, ladder.data + Sep() + name)) return StepStart::kFailed;
  }
  return TryStart(rt, server, ladder, {});
}

StepStart TcLogStep(Runtime& rt, StepServer& server, Ladder& ladder) {
  Say(rt, "message/repairStepTcLog",
      "修复步骤：把 tc.log 移到副本中，以 --tc-heuristic-recover=ROLLBACK 启动一次，再正常启动。");
  const std::string tcLog = ladder.data + Sep() + "tc.log";
  // A missing tc.log is no failure, as there is then nothing to move. One that cannot be moved
  // ends the step before the server is started.
  if (PathExists(tcLog) && !MoveIntoCopy(rt, ladder, tcLog)) return StepStart::kFailed;
  try {
    const StepRun run = server.RunToEnd({"--tc-heuristic-recover=ROLLBACK"});
    // Only an ended repair is passed on from this run. Whatever else it reports, the normal start
    // below is the test of whether the step helped.
    if (run.outcome == StepStart::kEnded) return run.outcome;
  } catch (const std::exception& e) {
    PrintMessage(rt, Shown(e.what()));
    return StepStart::kFailed;
  }
  return TryStart(rt, server, ladder, {});
}

// The stack's own client on the step server's endpoint: no password asked
// (grants are skipped), no option file read.
CommandOutput RunSql(Runtime& rt, StepServer& server, const std::string& sql) {
  // The MySQL clients accept --no-defaults only as the first option, so the endpoint's switches
  // have to come after it. The statement goes in through standard input and needs no command-line
  // quoting.
  std::vector<std::string> argv = {rt.records().mysql.ClientExe, "--no-defaults"};
  const LocalEndpoint& e = server.endpoint();
  argv.insert(argv.end(), e.clientSwitches.begin(), e.clientSwitches.end());
  argv.insert(argv.end(), {"--user=root", "--batch", "--skip-column-names"});
  return ExecuteCommand(rt, JoinCommandLine(argv), {.wait = true, .stdinText = sql});
}

StepStart SystemTablesStep(Runtime& rt, StepServer& server, Ladder& ladder) {
  std::string names;
  for (const std::string& t : ladder.crashedSystemTables) names += (names.empty() ? "" : ", ") + t;
  Say(rt, "message/repairStepSystemTables",
      "修复步骤：以 --skip-grant-tables 启动，修复系统表 %s，停止后再正常启动。", {names});
  const StepStart up = TryStart(rt, server, ladder, {"--skip-grant-tables"}, /*keepUp=*/true);
  // Any outcome but kUp leaves no server for the statements, so it is returned as it is.
  if (up != StepStart::kUp) return up;
  for (const std::string& t : ladder.crashedSystemTables) {
    // The name passed SystemTableName: letters, digits and '_' only.
    const CommandOutput out = RunSql(rt, server, "REPAIR TABLE mysql.`" + t + "`;\n");
    for (const std::string& line : out.lines) PrintMessage(rt, "  " + Shown(line));
  }
  // The server running without grants must be gone before the normal start, which needs the same
  // data folder. The repair output was only shown; this last start judges the result.
  server.Stop();
  return TryStart(rt, server, ladder, {});
}

RepairResult InnodbRescue(Runtime& rt, const RepairOptions& options, StepServer& server,
                          Ladder& ladder) {
  const std::atomic<bool>* cut = options.limits.cut;
  // Starts with the lowest level because higher ones switch off more of InnoDB's work. If 1 and 2
  // fail and 3 comes up, the dump is made at 3 and level 4 is not tried.
  for (int level = 1; level <= kHighestRescueLevel; ++level) {
    if (cut && *cut) return RepairResult::kEnded;
    // Grants stay on: the dump logs in as root as every dump does, and with
    // grants skipped the server refuses to show its users.
    Say(rt, "message/repairStepInnodb",
        "抢救步骤：以 innodb_force_recovery=%s 启动（只读取数据，不修复）。",
        {std::to_string(level)});
    const StepStart up =
        TryStart(rt, server, ladder, {"--innodb-force-recovery=" + std::to_string(level)},
                 /*keepUp=*/true);
    if (up == StepStart::kEnded) return RepairResult::kEnded;
    if (up != StepStart::kUp) continue;
    const std::string folder =
        rt.records().mysql.BaseDir + "rescue-" + FolderStamp(rt.platform.LocalNow());
    const RescueDumpResult dump =
        options.dump(rt, server.endpoint().socket, folder, [cut] { return !cut || !*cut; });
    // Stopped before the result is looked at, so that neither a good nor a failed dump leaves the
    // server in recovery mode. A failed dump ends the rescue; it is not repeated at a higher
    // level.
    server.Stop();
    if (!dump.ok) {
      Say(rt, "message/repairRescueFailed", "导出数据失败：%s", {Shown(dump.message)});
      return RepairResult::kNotRepaired;
    }
    Say(rt, "message/repairRescued",
        "已把全部数据库导出到 %s。下一步：换一个新的数据文件夹，再用 qxctl db-restore %s "
        "导入（会先请你确认）。",
        {Shown(folder), Shown(folder)});
    return RepairResult::kRescued;
  }
  Say(rt, "message/repairRescueNone",
      "innodb_force_recovery 1 到 4 都无法启动数据库服务器（5 和 6 会进一步损坏数据，不使用）。");
  return RepairResult::kNotRepaired;
}

bool StartServiceAtEnd(Runtime& rt) {
  // Collects what the start attempts went through, so that a failure can be explained from them
  // afterwards.
  StartAttempts attempts;
  const bool ok = RestartService(rt, rt.records().mysql.ServiceName, false, &attempts);
  if (!ok) ExplainStartFailure(rt, rt.records().mysql.ServiceName, attempts);
  return ok;
}

RepairResult RunLadder(Runtime& rt, const RepairOptions& options, Ladder& ladder) {
  StepServer server(rt, options.limits);
  const std::atomic<bool>* cut = options.limits.cut;
  auto ended = [cut] { return cut && *cut; };
  // The first start uses no switches and serves two ends: it collects the causes, and if the
  // server comes up, the result is kRepaired without a single step.
  StepStart now = TryStart(rt, server, ladder, {});
  if (now == StepStart::kEnded) return RepairResult::kEnded;
  if (now == StepStart::kUp) return RepairResult::kRepaired;
  if (ladder.steps.empty()) {
    Say(rt, "message/repairNoCause", "数据库日志中没有可由修复步骤处理的损坏，修复到此为止。");
    return RepairResult::kNotRepaired;
  }
  // The least invasive first: Aria's own tool, then the coordinator log, then
  // the system tables; the InnoDB rescue only when nothing else brought it up.
  using Step = StepStart (*)(Runtime&, StepServer&, Ladder&);
  const std::pair<RepairStep, Step> steps[] = {{RepairStep::kAria, AriaStep},
                                               {RepairStep::kTcLog, TcLogStep},
                                               {RepairStep::kSystemTables, SystemTablesStep}};
  for (const auto& [which, run] : steps) {
    if (ended()) return RepairResult::kEnded;
    // Looked up anew on each pass. If the first start shows only Aria damage and the start after
    // that step names a crashed system table, the system tables step still runs. There is no way
    // back: each step runs at most once.
    if (!ladder.steps.count(which)) continue;
    // The cause can be noted without a usable table name, as SystemTableName may have rejected it;
    // the step would then have nothing to repair.
    if (which == RepairStep::kSystemTables && ladder.crashedSystemTables.empty()) continue;
    now = run(rt, server, ladder);
    if (now == StepStart::kEnded) return RepairResult::kEnded;
    if (now == StepStart::kUp) return RepairResult::kRepaired;
  }
  if (ended()) return RepairResult::kEnded;
  if (ladder.steps.count(RepairStep::kInnodb)) return InnodbRescue(rt, options, server, ladder);
  return RepairResult::kNotRepaired;
}

}  // namespace

// Fixed widths with leading zeros, month 3 as "03", make folder names with the same prefix sort by
// time. It counts whole seconds, so two calls within one second give the same text.
std::string FolderStamp(const LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

RepairResult RepairDatabase(Runtime& rt, const RepairOptions& options) {
  PrintMessage(rt, "");
  Say(rt, "message/repairStart", "修复数据库：");
  Ladder ladder;
  FolderCensus census;
  // Runs before the question, so the user is not asked to agree to a repair that cannot begin, and
  // the question can state the real size.
  if (const std::optional<std::string> why = Refusal(rt, options, ladder, census)) {
    PrintMessage(rt, *why);
    Say(rt, "message/repairNothingChanged", "没有做任何更改。");
    return RepairResult::kRefused;
  }
  if (options.ask &&
      !rt.ui.Confirm(Format(Lang(rt, "message/repairConfirm",
                                 "修复数据库会先把数据文件夹（%s 字节）完整复制一份，再按数据库日志"
                                 "中的原因逐步修复。现在开始吗？"),
                            {Num(census.bytes)}))) {
    Say(rt, "message/repairNothingChanged", "没有做任何更改。");
    return RepairResult::kDeclined;
  }
  // Without a checked copy the repair stops here, because the steps that follow move and rewrite
  // files and the copy is the way back.
  if (!MakeCheckedCopy(rt, options, ladder, census)) return RepairResult::kNotRepaired;
  RepairResult result = RunLadder(rt, options, ladder);
  switch (result) {
    case RepairResult::kRepaired:
      Say(rt, "message/repairDone", "修复完成，数据库服务器又能启动了。修复前的数据在 %s。",
          {Shown(ladder.copy)});
      // The trial starts run without networking, so the real service can still fail, for instance
      // on a port in use. The result then drops to kNotRepaired, although the data folder itself
      // came up.
      if (!StartServiceAtEnd(rt)) result = RepairResult::kNotRepaired;
      break;
    case RepairResult::kEnded:
      Say(rt, "message/repairEnded", "修复已中止。修复前的数据在 %s。", {Shown(ladder.copy)});
      break;
    // InnodbRescue has already named the export folder and the next step. The service stays
    // stopped, because the data folder was only read from, not repaired.
    case RepairResult::kRescued:
      break;
    default:
      Say(rt, "message/repairFailed", "修复未能让数据库服务器启动。修复前的数据在 %s。",
          {Shown(ladder.copy)});
      break;
  }
  return result;
}

}  // namespace qx
