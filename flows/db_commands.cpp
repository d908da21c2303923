/*
 * Wraps the dump engine in the lines the user sees and decides what runs after what. Both commands
 * share one guarded dump step: a dump goes on to retention, a restore goes on to the import only
 * when that step returned a folder. The restore does its refusing before it changes any data:
 * verify, select, check the service, ask, dump the present state. Once importing has begun nothing
 * is rolled back; the closing messages name the folder of that fresh dump instead.
 */
#include "flows/db_commands.h"

#include <algorithm>

#include "base/panel.h"
#include "base/secret_mask.h"
#include "base/shown_text.h"
#include "base/status_words.h"
#include "base/text_cut.h"
#include "flows/db_dump.h"
#include "flows/db_password.h"
#include "flows/db_retention.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "services/service_status.h"
#include "site/db_login.h"
#include "site/mysql_client.h"

namespace qx {

namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

bool DatabaseRuns(Runtime& rt) {
  return GetServiceStatus(rt, rt.records().mysql.ServiceName) == kStatusRunning;
}

DbEndpoint ServiceEndpoint(const Runtime& rt) {
  DbEndpoint at;
  at.port = rt.records().mysql.Port;
  return at;
}

std::string Failed(const Runtime& rt, const std::string& why) {
  return Format(Lang(rt, "message/dbDumpFailed", "失败：%s"), {why});
}

// A dump into the dump root, with its panel lines; the folder, or nothing.
std::optional<std::string> DumpWithLines(Runtime& rt, const std::function<bool()>& cut) {
  if (!DatabaseRuns(rt)) {
    AppendMessage(rt, Failed(rt, Lang(rt, "message/dbDumpNotRunning", "数据库服务没有运行。")));
    return std::nullopt;
  }
  const std::string root = DumpRoot(rt);
  if (!MakeDirs(root)) {
    AppendMessage(rt, Failed(rt, EscapeControls(root)));
    return std::nullopt;
  }
  // NewDumpFolder only picks a free name; the folder itself is made inside DumpAllDatabases.
  const DumpOutcome outcome =
      DumpAllDatabases(rt, {ServiceEndpoint(rt), NewDumpFolder(rt, root)}, cut);
  // Tested before ok, because a cut dump also has ok false and would otherwise be shown as a
  // failure.
  if (outcome.cut) {
    AppendMessage(rt, Lang(rt, "message/dbDumpCut", "已中止，未完成的备份已删除。"));
    return std::nullopt;
  }
  if (!outcome.ok) {
    AppendMessage(rt, Failed(rt, outcome.message));
    return std::nullopt;
  }
  AppendMessage(rt, Format(Lang(rt, "message/dbDumpDone", "完成：%d 个数据库，%s"),
                           {static_cast<int>(outcome.databases.size()), outcome.folder}));
  if (outcome.nonTransactional)
    PrintMessage(rt, Lang(rt, "message/dbDumpNonTransactional",
                          "注意：备份中有 Aria/MyISAM 表，它们不在一致性快照之内；"
                          "备份期间写入这些表的数据可能前后不一致。"));
  return outcome.folder;
}

}  // namespace

bool DatabaseDumpCommand(Runtime& rt, const std::function<bool()>& cut) {
  PrintMessage(rt, Lang(rt, "message/dbDumpStart", "正在备份数据库……"));
  // Retention is reached only after a complete new dump, so a failed one never costs an old one.
  // The dump a restore makes first calls DumpWithLines directly and skips retention, which
  // therefore cannot delete the very dump being restored.
  if (!DumpWithLines(rt, cut)) return false;
  const UserConfiguration& c = rt.records().userConfig;
  // The setting is widened before the multiplication: 4096 MB is 4294967296 bytes, one more than
  // 32 bits hold.
  const RetentionOutcome kept = ApplyDumpRetention(
      DumpRoot(rt), c.DumpKeep, static_cast<uint64_t>(c.DumpMaxTotalMB) * kMegabyte);
  if (!kept.removed.empty())
    PrintFormatMessage(rt, Lang(rt, "message/dbDumpRetention", "按保留规则删除了旧备份：%s"),
                       {JoinNames(kept.removed)});
  if (!kept.failed.empty())
    PrintFormatMessage(rt, Lang(rt, "message/dbDumpRetentionFailed", "无法删除旧备份：%s"),
                       {JoinNames(kept.failed)});
  // Old dumps that could not be deleted are reported but do not make the command fail, since the
  // new dump exists.
  return true;
}

namespace {

// A backtick inside the name is doubled so that it cannot end the quoting: three characters with a
// backtick in the middle come out as six.
std::string QuotedName(const std::string& name) {
  std::string out = "`";
  for (char c : name) out += c == '`' ? std::string("``") : std::string(1, c);
  return out + "`";
}

// Masking comes before cutting. The other way round, a cut through the password would leave a
// piece that no longer matches it and would be shown.
std::string ShownError(const CommandOutput& out, const std::string& password) {
  return EscapeControls(CutForMessage(MaskSecrets(ClientErrorLine(out), {{password, "", ""}})));
}

// Each database restored answers, with at least the tables it was dumped with.
bool CheckRestored(Runtime& rt, const std::string& password, const std::vector<DumpFile>& files) {
  // One client run asks for all the counts. The rows carry no database name, so the n-th row
  // belongs to the n-th file that is not the accounts; this loop and the one over the results must
  // skip the same entries or the counts shift.
  std::string statements;
  for (const auto& f : files) {
    if (f.users) continue;
    statements += "USE " + QuotedName(f.database) +
                  ";\nSELECT 'n', COUNT(*) FROM information_schema.TABLES"
                  " WHERE TABLE_SCHEMA=DATABASE() AND TABLE_TYPE='BASE TABLE';\n";
  }
  // With only the accounts restored there is nothing to count.
  if (statements.empty()) return true;
  const CommandOutput out = RunDbTool(
      rt, rt.records().mysql.ClientExe, password, ServiceEndpoint(rt),
      {"--batch", "--skip-column-names", "--default-character-set=utf8mb4", "--connect-timeout=10"},
      {.stdinText = statements});
  std::vector<int> counts;
  for (const auto& line : out.lines) {
    const std::vector<std::string> f = BatchFields(line);
    if (f.size() == 2 && f[0] == "n") counts.push_back(std::atoi(f[1].c_str()));
  }
  // A failed client run fails the check even when every row arrived.
  bool ok = !ClientFailed(out);
  size_t i = 0;
  for (const auto& f : files) {
    if (f.users) continue;
    // The client stops at the first statement that fails, so fewer rows than databases come back.
    // With three databases and one row, i is 1 at the second, which is named as the one without an
    // answer.
    if (i >= counts.size()) {
      ok = false;
      PrintFormatMessage(rt, Lang(rt, "message/dbRestoreNoAnswer", "%s：没有应答（%s）"),
                         {EscapeControls(f.database), ShownError(out, password)});
      break;
    }
    PrintFormatMessage(rt, Lang(rt, "message/dbRestoreTables", "%s：%d 张表（备份时 %d 张）"),
                       {EscapeControls(f.database), counts[i], f.tables});
    // More tables than before are accepted: one created after the dump is not in its file and
    // survives the import.
    if (counts[i] < f.tables) ok = false;
    ++i;
  }
  return ok;
}

}  // namespace

bool DatabaseRestoreCommand(Runtime& rt, const std::string& folder, const std::string& database) {
  PrintFormatMessage(rt, Lang(rt, "message/dbRestoreCheck", "正在检查备份 %s……"),
                     {EscapeControls(folder)});
  DumpInfo info;
  if (const std::optional<std::string> bad = VerifyDump(folder, &info)) {
    AppendMessage(rt, Format(Lang(rt, "message/dbRestoreDamaged",
                                  "不能恢复：备份不完整或已损坏（%s）。没有做任何更改。"),
                             {EscapeControls(*bad)}));
    return false;
  }
  // An empty name takes every file. A given name leaves the accounts out, so restoring one
  // database does not touch the grants; "mysql" matches nothing here because its entry is marked
  // as users.
  std::vector<DumpFile> files;
  for (const auto& f : info.files)
    if (database.empty() || (!f.users && f.database == database)) files.push_back(f);
  if (files.empty()) {
    AppendMessage(rt, Format(Lang(rt, "message/dbRestoreNoDatabase",
                                  "不能恢复：备份中没有数据库 %s。没有做任何更改。"),
                             {EscapeControls(database)}));
    return false;
  }
  // The accounts last: their grants may name the databases' tables.
  std::stable_partition(files.begin(), files.end(), [](const DumpFile& f) { return !f.users; });
  if (!DatabaseRuns(rt)) {
    AppendMessage(rt, Failed(rt, Lang(rt, "message/dbDumpNotRunning", "数据库服务没有运行。")));
    return false;
  }
  AppendMessage(rt, Lang(rt, "message/dbRestoreSound", "完好。"));
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.users ? "users" : f.database);
  if (!rt.ui.Confirm(
          Format(Lang(rt, "message/dbRestoreConfirm",
                      "将用备份 %s 中的 %s 覆盖当前的数据。恢复前会先备份当前数据。要继续吗？"),
                 {info.name, EscapeControls(JoinNames(names))}))) {
    PrintMessage(rt, Lang(rt, "message/dbRestoreCancelled", "恢复已取消，没有做任何更改。"));
    return false;
  }

  PrintMessage(rt, Lang(rt, "message/dbRestoreDumpFirst", "恢复前先备份当前数据……"));
  // The empty cut means this dump cannot be ended early.
  const std::optional<std::string> before = DumpWithLines(rt, {});
  if (!before) {
    PrintMessage(rt, Lang(rt, "message/dbRestoreNotStarted", "恢复没有开始，没有做任何更改。"));
    return false;
  }

  const std::string password = GetMySqlPassword(rt);
  for (const auto& f : files) {
    PrintFormatMessage(rt, Lang(rt, "message/dbRestoreImport", "正在导入 %s……"),
                       {EscapeControls(f.users ? "users" : f.database)});
    // No database is named to the client: the files were dumped with --databases and carry their
    // own CREATE DATABASE and USE.
    const CommandOutput out =
        RunDbTool(rt, rt.records().mysql.ClientExe, password, ServiceEndpoint(rt),
                  {"--batch", "--default-character-set=utf8mb4", "--connect-timeout=10"},
                  {.timeLimit = TimeLimit::kNone, .stdinFile = info.folder + Sep() + f.file});
    // The first failing file ends the restore. Files before it stay imported and those after it
    // are not started.
    if (ClientFailed(out)) {
      AppendMessage(rt,
                    Format(Lang(rt, "message/dbRestoreImportFailed", "失败：%s。恢复前的数据在 %s"),
                           {ShownError(out, password), *before}));
      return false;
    }
    AppendMessage(rt, Lang(rt, "message/dbRestoreImported", "完成。"));
  }
  if (!CheckRestored(rt, password, files)) {
    PrintFormatMessage(
        rt, Lang(rt, "message/dbRestoreCheckFailed", "恢复后的检查没有通过。恢复前的数据在 %s"),
        {*before});
    return false;
  }
  PrintFormatMessage(rt, Lang(rt, "message/dbRestoreDone", "数据库已从 %s 恢复。恢复前的数据在 %s"),
                     {info.name, *before});
  return true;
}

}  // namespace qx
