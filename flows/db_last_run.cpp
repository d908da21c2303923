#include "flows/db_last_run.h"

#include <cstdio>
#include <exception>

#include "base/ascii_text.h"
#include "base/format.h"
#include "base/log_lines.h"
#include "base/panel.h"
#include "base/secret_mask.h"
#include "base/text_cut.h"
#include "base/trace.h"
#include "config/date_time_days.h"
#include "config/runner_state.h"
#include "flows/db_password.h"
#include "platform/files.h"
#include "platform/host_name.h"
#include "platform/paths.h"
#include "services/config_path.h"
#include "services/start_diagnosis.h"
#include "site/known_secrets.h"
#include "site/mysql_client.h"

namespace qx {

namespace {

// A quoted server line on the panel: enough to recognise it.
constexpr size_t kQuotedLineLimit = 120;

// Someone else's words made fit for the panel: masked before they are cut,
// control bytes shown as ".".
std::string Shown(const SecretMasker& masker, std::string_view text) {
  const std::string masked = masker.Mask(std::string(text));
  return DisplayLogLine(masked, masked.size(), kQuotedLineLimit);
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// What the server did as it started, in the user's words.
std::string WhatTheServerDid(Runtime& rt, const DbStartFindings& found) {
  const SecretMasker masker(KnownSecrets(rt).secrets);
  std::vector<std::string> parts;
  if (!found.recoveryLines.empty()) {
    std::vector<std::string> said;
    for (const auto& line : found.recoveryLines) {
      const std::optional<std::string_view> own = DatabaseOwnMessage(line);
      said.push_back(Shown(masker, own ? *own : std::string_view(line)));
    }
    parts.push_back(Format(Lang(rt, "message/dbRecoveryDone", "服务器已自行完成恢复（%s）"),
                           {Joined(said, ", ")}));
  }
  std::vector<std::string> tables = found.crashedTables;
  for (const auto& name : found.refusedNames) tables.push_back(Shown(masker, name));
  if (!tables.empty()) {
    parts.push_back(Format(Lang(rt, "message/dbTablesMarkedCrashed", "有数据表被标记为损坏：%s"),
                           {Joined(tables, ", ")}));
  }
  if (parts.empty()) return Lang(rt, "message/dbNothingDone", "服务器没有做任何恢复");
  if (parts.size() == 1) return parts[0];
  return Format(Lang(rt, "message/dbRecoveredAndCrashed", "%s；%s"), {parts[0], parts[1]});
}

// The lines this start added to the log.
DbStartFindings FindingsSince(const StartWatch& watch) {
  return ReadStartFindings(SplitLines(LogGainedSince(watch.errorLog, watch.mark)));
}

// The data folder of the server, as its option file names it.
std::string DataFolder(const Runtime& rt) {
  const std::string named = MysqlDataFolder(ReadLines(rt.records().mysql.ConfigFile));
  if (named.empty()) return {};
  std::string folder = ResolveConfigPath(rt.records().mysql.BaseDir, named);
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += Sep();
  return folder;
}

// A folder of its own for this copy, beside the data folder's parent's files:
// "mysql\table-copy-YYYYMMDD-HHMMSS\".
std::string NewCopyFolder(Runtime& rt) {
  const LocalDateTime t = rt.platform.LocalNow();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  const std::string base = rt.records().mysql.BaseDir + "table-copy-" + stamp;
  std::string folder = base;
  for (int n = 2; PathExists(folder); ++n) folder = base + "-" + std::to_string(n);
  return folder + Sep();
}

struct TableCopy {
  bool ok = false;
  std::string folder;   // where the files went
  std::string problem;  // why there is no checked copy
};

// Copies the table's files ("<table>.*" in its database's folder) into
// `copyRoot`\<db>\ and checks the copy: as many files, each as long.
TableCopy CopyTableFiles(const std::string& dataFolder, const std::string& dbDotTable,
                         const std::string& copyRoot) {
  TableCopy copy;
  const size_t dot = dbDotTable.find('.');
  const std::string db = dbDotTable.substr(0, dot), table = dbDotTable.substr(dot + 1);
  const std::string from = dataFolder + db + Sep();
  copy.folder = copyRoot + db + Sep();
  size_t copied = 0;
  try {
    for (const std::string& name : ListFileNames(from)) {
      if (name.rfind(table + ".", 0) != 0) continue;
      const RegularFileRead read = ReadRegularFile(from + name, kReadFileLimit);
      if (read.outcome != ReadOutcome::kRead) {
        copy.problem = name + ": " + DescribeReadOutcome(read.outcome, kReadFileLimit);
        return copy;
      }
      if (copied == 0 && !MakeDirs(copy.folder)) {
        copy.problem = copy.folder + ": cannot be made";
        return copy;
      }
      WriteFileAtomic(copy.folder + name, read.bytes);
      if (FileSize(copy.folder + name) != read.bytes.size()) {
        copy.problem = name + ": the copy differs";
        return copy;
      }
      ++copied;
    }
  } catch (const std::exception& e) {
    copy.problem = e.what();
    return copy;
  }
  if (copied == 0) {
    copy.problem = from + ": no file of the table";
    return copy;
  }
  copy.ok = true;
  return copy;
}

// One statement through the client; its result rows "db.t<TAB>op<TAB>type<TAB>text".
struct TableResult {
  bool ran = false;  // the client ran and answered
  bool ok = false;   // the last row says "status OK"
  std::string text;  // the last row's type and text, or why the client failed
};

TableResult RunTableStatement(Runtime& rt, const std::string& password,
                              const std::string& statements) {
  TableResult result;
  const CommandOutput out =
      RunMySqlClient(rt, password, statements, {password}, {"--batch", "--skip-column-names"});
  if (out.exitCode != 0) {
    result.text = ClientErrorLine(out);
    return result;
  }
  result.ran = true;
  for (const auto& line : out.lines) {
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      fields.push_back(line.substr(from, tab - from));
    fields.push_back(line.substr(from));
    if (fields.size() != 4) continue;
    const bool status = AsciiLower(fields[2]) == "status";
    result.ok = status && AsciiLower(fields[3]) == "ok";
    result.text = status ? fields[3] : fields[2] + ": " + fields[3];
  }
  if (result.text.empty()) result.text = ClientErrorLine(out);
  return result;
}

}  // namespace

std::string DatabaseErrorLog(const Runtime& rt) {
  try {
    return MysqlErrorLogPath(ReadLines(rt.records().mysql.ConfigFile), HostName());
  } catch (const std::exception&) {
    return {};
  }
}

DbStartFindings TellLastRunEnd(Runtime& rt, const StartWatch& watch) {
  try {
    if (watch.errorLog.empty()) return {};
    const DbStartFindings found = FindingsSince(watch);
    const DatabaseStopNote note = ReadDatabaseStopNote(rt.records());
    std::string lastTime;
    bool unclean = false;
    if (watch.previousRun.seen) {
      unclean = !watch.previousRun.clean;
      lastTime = watch.previousRun.lastTime;
    } else if (note.known && !note.clean && !note.checked) {
      // The log holds no run of the server (replaced, moved): the stop's own
      // judgement stands in for it.
      unclean = true;
      lastTime = note.when;
    }
    if (unclean) {
      if (lastTime.empty()) lastTime = Lang(rt, "message/dbLastRunTimeUnknown", "未知");
      PrintFormatMessage(rt,
                         Lang(rt, "message/dbLastRunUnclean",
                              "数据库服务器上次运行没有正常结束（日志中没有它的关闭记录，"
                              "最后一行的时间：%s）。这次启动：%s。"),
                         {lastTime, WhatTheServerDid(rt, found)});
    }
    if (note.known && !note.checked) MarkDatabaseStopChecked(rt.records());
    return found;
  } catch (const std::exception& e) {
    // The start's outcome is on the panel; a log that cannot be read adds nothing.
    TraceLog(rt, "  TellLastRunEnd: " + std::string(e.what()), kNoValue);
    return {};
  }
}

void OfferCrashedTableRepair(Runtime& rt, const DbStartFindings& found) {
  const SecretMasker masker(KnownSecrets(rt).secrets);
  for (const auto& name : found.refusedNames) {
    PrintFormatMessage(rt,
                       Lang(rt, "message/dbTableNameRefused",
                            "日志中的表名不是普通的“库.表”名称，不会对它运行任何语句：%s"),
                       {Shown(masker, name)});
  }
  if (found.crashedTables.empty()) return;
  const std::string question =
      Format(Lang(rt, "message/dbRepairTablesAsk",
                  "数据库服务器把以下数据表标记为损坏：%s。是否检查这些表，并修复检查未通过的表"
                  "（CHECK TABLE / REPAIR TABLE；修复前先复制表的文件）？"),
             {Joined(found.crashedTables, ", ")});
  if (!rt.ui.Confirm(question)) return;

  const std::string password = GetMySqlPassword(rt);
  std::string dataFolder;
  try {
    dataFolder = DataFolder(rt);
  } catch (const std::exception&) {
    // No option file: no copy can be made, so nothing is repaired.
  }
  std::string copyRoot;
  for (const std::string& table : found.crashedTables) {
    const std::optional<std::string> quoted = QuotedTableIdentifier(table);
    if (!quoted) continue;  // the findings hold plain names only
    // The table is closed before its files are read for the copy.
    const TableResult check = RunTableStatement(
        rt, password, "CHECK TABLE " + *quoted + ";\nFLUSH TABLES " + *quoted + ";\n");
    PrintFormatMessage(rt, Lang(rt, "message/dbTableCheck", "检查数据表 %s：%s"),
                       {table, Shown(masker, check.text)});
    if (!check.ran || check.ok) continue;
    if (copyRoot.empty()) copyRoot = NewCopyFolder(rt);
    const TableCopy copy = dataFolder.empty() ? TableCopy{false, {}, "the data folder is not named"}
                                              : CopyTableFiles(dataFolder, table, copyRoot);
    if (!copy.ok) {
      PrintFormatMessage(
          rt,
          Lang(rt, "message/dbTableCopyFailed", "无法先复制数据表 %s 的文件（%s），没有修复它。"),
          {table, Shown(masker, copy.problem)});
      continue;
    }
    PrintFormatMessage(rt, Lang(rt, "message/dbTableCopied", "已把数据表 %s 的文件复制到：%s"),
                       {table, copy.folder});
    const TableResult repair = RunTableStatement(rt, password, "REPAIR TABLE " + *quoted + ";\n");
    PrintFormatMessage(rt, Lang(rt, "message/dbTableRepair", "修复数据表 %s：%s"),
                       {table, Shown(masker, repair.text)});
    if (!repair.ran) continue;
    const TableResult again = RunTableStatement(rt, password, "CHECK TABLE " + *quoted + ";\n");
    PrintFormatMessage(rt, Lang(rt, "message/dbTableCheck", "检查数据表 %s：%s"),
                       {table, Shown(masker, again.text)});
  }
}

void CheckDatabaseStopEnd(Runtime& rt) {
  try {
    const std::string log = DatabaseErrorLog(rt);
    if (log.empty()) return;
    const DbRunEnd end = ReadRunEnd(LastRunLines(log));
    if (!end.seen) return;
    if (!end.clean) {
      PrintMessage(rt, Lang(rt, "message/dbStopUnclean",
                            "数据库服务器这次运行没有以它自己的关闭记录（Shutdown complete）结束："
                            "它被强行结束，或停止超时。下次启动时会检查。"));
    }
    SetDatabaseStopWasClean(rt.records(), end.clean, DateTimeText(rt.platform.LocalNow()));
  } catch (const std::exception& e) {
    TraceLog(rt, "  CheckDatabaseStopEnd: " + std::string(e.what()), kNoValue);
  }
}

}  // namespace qx
