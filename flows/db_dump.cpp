/*
 * Writes, lists and verifies dump folders. A dump first asks the server for its version, databases
 * and table counts, then runs the dump tool once per database into a ".partial" folder, hashes
 * each result, writes the manifest and renames the folder as the last step. Reading goes the other
 * way: the manifest is parsed first and its entries are compared with the files, by size alone
 * when listing and by hash and last line when verifying. The folder name carries the time, so the
 * code that makes, parses and sorts names must agree on its layout.
 */
#include "flows/db_dump.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <nlohmann/json.hpp>

#include "base/digits.h"
#include "base/secret_mask.h"
#include "base/sha256.h"
#include "base/shown_text.h"
#include "base/text_cut.h"
#include "flows/db_password.h"
#include "platform/commandline.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "site/mysql_client.h"

namespace qx {

namespace {

using Json = nlohmann::ordered_json;

// The mysql database is absent from this list because the dump loop decides about it separately,
// by what the tool can do.
constexpr const char* kNotDumped[] = {"information_schema", "performance_schema", "sys"};
// The accounts and grants, or the mysql database where the tool cannot take
// them alone; restored last, once the databases their grants name exist.
const char kUsersFile[] = "mysql.sql";
const char kManifest[] = "manifest.json";
// Far above any manifest we write (a line per database).
constexpr size_t kManifestLimit = 16u << 20;
// The completion line is the file's last; a little more is read for the line break.
constexpr size_t kTailBytes = 256;

// One line each, tagged, so that the three answers of one client run part.
const char kServerQuery[] =
    "SELECT 'v', VERSION();\n"
    "SELECT 'd', SCHEMA_NAME FROM information_schema.SCHEMATA;\n"
    "SELECT 't', TABLE_SCHEMA, ENGINE, COUNT(*) FROM information_schema.TABLES"
    " WHERE TABLE_TYPE='BASE TABLE' GROUP BY TABLE_SCHEMA, ENGINE;\n";

// Fixed-width fields make the text order of these stamps their time order, which ListDumps relies
// on.
std::string StampOf(const LocalDateTime& t) {
  return std::to_string(t.year) + TwoDigits(t.month) + TwoDigits(t.day) + "-" + TwoDigits(t.hour) +
         TwoDigits(t.minute) + TwoDigits(t.second);
}

std::string TimeText(const LocalDateTime& t) {
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

// A range reaching past the end is false, not an error, so callers may test short names. A count
// of 0 is true, which is why TimeOfName also rules out a bare trailing hyphen.
bool AllDigits(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int NumberIn(const std::string& s, size_t from, size_t count) {
  return std::stoi(s.substr(from, count));
}

// YYYYMMDD-HHMMSS, or with "-N" after it (two dumps in one second).
std::optional<LocalDateTime> TimeOfName(const std::string& name) {
  // The stamp is 8 digits, a hyphen and 6 digits, 15 characters in all.
  if (name.size() < 15 || !AllDigits(name, 0, 8) || name[8] != '-' || !AllDigits(name, 9, 6))
    return std::nullopt;
  // A suffix is a hyphen and one to four digits, so 20 characters is the longest name. "-2" after
  // the stamp passes; a lone "-" or ".partial" does not, which keeps unfinished folders out of the
  // list.
  if (name.size() > 15 && (name[15] != '-' || !AllDigits(name, 16, name.size() - 16) ||
                           name.size() > 20 || name.size() == 16))
    return std::nullopt;
  LocalDateTime t;
  t.year = NumberIn(name, 0, 4);
  t.month = NumberIn(name, 4, 2);
  t.day = NumberIn(name, 6, 2);
  t.hour = NumberIn(name, 9, 2);
  t.minute = NumberIn(name, 11, 2);
  t.second = NumberIn(name, 13, 2);
  return t;
}

// A database name as a file name every file system takes: letters, digits,
// "_", "-" and bytes beyond ASCII stay; anything else is "@" and its hex.
std::string FileNameFor(const std::string& database) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : database) {
    if (std::isalnum(c) || c == '_' || c == '-' || c >= 0x80) {
      out += static_cast<char>(c);
    } else {
      out += '@';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // "mysql.sql" holds the accounts; a database of that name keeps its own.
  return (out == "mysql" ? "mysql@2e" : out) + ".sql";
}

std::string Joined(const std::string& folder, const std::string& name) {
  return folder + Sep() + name;
}

std::string WithoutTrailingSep(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == kPathSep)) path.pop_back();
  return path;
}

std::string DumpToolPath(const Runtime& rt) {
  // BaseDir is joined as it stands and must end with a separator.
  const std::string bin = rt.records().mysql.BaseDir + "bin" + Sep();
  // The first name that exists wins, so mariadb-dump.exe is preferred when both are there. An
  // empty result means neither is.
  for (const char* name : {"mariadb-dump.exe", "mysqldump.exe"})
    if (FileExists(bin + name)) return bin + name;
  return {};
}

// "x.y.z" after "Distrib " (or "Ver ") as one number for comparing.
int VersionNumber(const std::string& text) {
  // "Distrib" is looked for first because a text such as "Ver 10.19 Distrib 10.4.18-MariaDB" holds
  // both, and the number after "Ver" is then the tool's own, not the release. With neither word
  // the result is 0, below every release compared against.
  size_t p = text.find("Distrib ");
  p = p == std::string::npos ? text.find("Ver ") : p;
  if (p == std::string::npos) return 0;
  p = text.find_first_of("0123456789", p);
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3 && p < text.size(); ++i) {
    // At most four digits are taken per part, so stoi cannot overflow. Parsing stops at the first
    // part not followed by a dot; parts not reached stay 0.
    size_t end = p;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && end - p < 4)
      ++end;
    if (end == p) break;
    parts[i] = std::stoi(text.substr(p, end - p));
    p = end + 1;
    if (end >= text.size() || text[end] != '.') break;
  }
  // 10.4.18 becomes 10 * 10000 + 4 * 100 + 18 = 100418.
  return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

bool ToolTakesSystemUsers(const std::string& versionText) {
  // A tool that does not call itself MariaDB is out whatever its number, and the whole mysql
  // database is dumped instead.
  if (versionText.find("MariaDB") == std::string::npos) return false;
  const int v = VersionNumber(versionText);
  // --system came to each series with these releases.
  if (v >= 100509) return true;
  if (v >= 100400) return v >= 100418;
  if (v >= 100300) return v >= 100328;
  if (v >= 100200) return v >= 100237;
  return false;
}

// What one query run tells about the server. Both maps are sparse: a database without base tables
// has no entry in tables, and nonTransactional holds only entries that are true, so testing for
// the key is enough.
struct ServerFacts {
  std::string version;
  std::vector<std::string> databases;
  std::map<std::string, int> tables;
  std::map<std::string, bool> nonTransactional;
};

std::string ShownLine(const CommandOutput& out, const std::string& password) {
  const std::string line = MaskSecrets(ClientErrorLine(out), {{password, "", ""}});
  return EscapeControls(CutForMessage(line));
}

// Runs the three tagged queries in one client call and sorts the rows by tag and field count;
// lines of another shape are ignored. On failure error is set, with the password masked.
std::optional<ServerFacts> AskServer(Runtime& rt, const std::string& password, const DbEndpoint& at,
                                     std::string& error) {
  const CommandOutput out = RunDbTool(
      rt, rt.records().mysql.ClientExe, password, at,
      {"--batch", "--skip-column-names", "--default-character-set=utf8mb4", "--connect-timeout=10"},
      {.stdinText = std::string(kServerQuery)});
  if (ClientFailed(out)) {
    error = ShownLine(out, password);
    return std::nullopt;
  }
  ServerFacts facts;
  for (const auto& line : out.lines) {
    const std::vector<std::string> f = BatchFields(line);
    if (f.size() == 2 && f[0] == "v") {
      facts.version = f[1];
    } else if (f.size() == 2 && f[0] == "d") {
      facts.databases.push_back(f[1]);
    } else if (f.size() == 4 && f[0] == "t") {
      int count = 0;
      try {
        count = std::stoi(f[3]);
      } catch (const std::exception&) {
        count = 0;
      }
      // The rows are grouped by engine as well as by schema, so they are added up: 12 InnoDB and 3
      // MyISAM tables arrive as two rows and make 15.
      facts.tables[f[1]] += count;
      if (f[2] == "Aria" || f[2] == "MyISAM") facts.nonTransactional[f[1]] = true;
    }
  }
  // Sorting fixes the order of the tool runs and of the manifest's entries.
  std::sort(facts.databases.begin(), facts.databases.end());
  // A client that exits cleanly without the version row is still a failure; otherwise an empty
  // database list could pass for a server with nothing to dump.
  if (facts.version.empty()) {
    error = "no answer to SELECT VERSION()";
    return std::nullopt;
  }
  return facts;
}

// Tells whether the tool got to its end, by reading only the last bytes. A missing or unreadable
// file counts as unfinished.
bool EndsWithCompletionLine(const std::string& path) {
  const std::optional<uint64_t> size = FileSize(path);
  if (!size) return false;
  std::string tail;
  try {
    // Files shorter than the tail are read from offset 0; the subtraction would wrap around for
    // them, the size being unsigned.
    tail = ReadFileRange(path, *size > kTailBytes ? *size - kTailBytes : 0, kTailBytes);
  } catch (const FileError&) {
    return false;
  }
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  const size_t lineStart = tail.find_last_of("\r\n");
  const std::string last = lineStart == std::string::npos ? tail : tail.substr(lineStart + 1);
  // Only the start of the line is compared, because the tool may put a date after these words.
  return last.rfind(kDumpCompletedLine, 0) == 0;
}

// A run of the dump tool into `target`, through a temporary name beside it.
struct ToolRun {
  bool ok = false;
  std::string error;
};

ToolRun RunDumpTool(Runtime& rt, const std::string& tool, const std::string& password,
                    const DbEndpoint& at, const std::string& target,
                    const std::vector<std::string>& what) {
  // The final name appears only after the checks below pass, so a file without ".part" has been
  // written to its end.
  const std::string part = target + ".part";
  std::vector<std::string> args = {
      "--single-transaction", "--routines", "--events",
      "--triggers",           "--hex-blob", "--default-character-set=utf8mb4",
      "--result-file=" + part};
  args.insert(args.end(), what.begin(), what.end());
  // The tool writes to its file: its own output is only what it complains
  // of. A big database takes as long as it takes.
  const CommandOutput out =
      RunDbTool(rt, tool, password, at, args, {.timeLimit = TimeLimit::kNone});
  ToolRun run;
  // An exit code of 0 is not enough: the last line must be there too before the rename. The order
  // matters, as the first problem found is the one reported.
  if (out.exitCode != 0) {
    run.error = ShownLine(out, password);
  } else if (!EndsWithCompletionLine(part)) {
    run.error = "the dump does not end with \"" + std::string(kDumpCompletedLine) + "\"";
  } else if (!RenameFile(part, target)) {
    run.error = "cannot rename " + part;
  } else {
    run.ok = true;
  }
  // A rename that failed also lands here, so no ".part" file is kept in any failing case.
  if (!run.ok) RemoveFile(part);
  return run;
}

std::string ManifestText(const ServerFacts& facts, const LocalDateTime& time,
                         const std::vector<DumpFile>& files) {
  Json doc = Json::object();
  doc["format"] = 1;
  doc["time"] = TimeText(time);
  doc["serverVersion"] = facts.version;
  Json list = Json::array();
  for (const auto& f : files) {
    Json item = Json::object();
    item["database"] = f.database;
    item["file"] = f.file;
    item["bytes"] = f.bytes;
    item["sha256"] = f.sha256;
    item["tables"] = f.tables;
    // Written only when true; ReadManifest takes a missing "users" as false.
    if (f.users) item["users"] = true;
    list.push_back(std::move(item));
  }
  doc["files"] = std::move(list);
  // Bytes that are not valid UTF-8 are replaced, where the default handler would throw in the
  // middle of a dump.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// A file name in a manifest must name a file in the dump folder itself.
bool IsPlainFileName(const std::string& name) {
  // The name is later joined to the folder and opened, so separators, drive colons and the dot
  // names are refused; the manifest cannot list itself either.
  if (name.empty() || name == "." || name == ".." || name == kManifest) return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

// The manifest's own word; nothing and `error` set when it is missing or not one.
std::optional<DumpInfo> ReadManifest(const std::string& folder, std::string& error) {
  const RegularFileRead read = ReadRegularFile(Joined(folder, kManifest), kManifestLimit);
  if (read.outcome != ReadOutcome::kRead) {
    error = std::string(kManifest) + ": " + DescribeReadOutcome(read.outcome, kManifestLimit);
    return std::nullopt;
  }
  DumpInfo info;
  try {
    // A syntax error, a missing key and a value of the wrong type all throw and end in the one
    // handler below. "tables" and "users" may be missing and then take their defaults.
    const Json doc = Json::parse(read.bytes);
    info.serverVersion = doc.at("serverVersion").get<std::string>();
    for (const auto& item : doc.at("files")) {
      DumpFile f;
      f.database = item.at("database").get<std::string>();
      f.file = item.at("file").get<std::string>();
      f.bytes = item.at("bytes").get<uint64_t>();
      f.sha256 = item.at("sha256").get<std::string>();
      f.tables = item.value("tables", 0);
      f.users = item.value("users", false);
      // A SHA-256 in hex is 32 bytes times 2 = 64 characters. One bad entry rejects the whole
      // manifest.
      if (!IsPlainFileName(f.file) || f.sha256.size() != 64) {
        error = std::string(kManifest) + ": not a file of this dump: " + f.file;
        return std::nullopt;
      }
      info.bytes += f.bytes;
      info.files.push_back(std::move(f));
    }
  } catch (const std::exception&) {
    error = std::string(kManifest) + ": not a manifest of a dump";
    return std::nullopt;
  }
  if (info.files.empty()) {
    error = std::string(kManifest) + ": names no file";
    return std::nullopt;
  }
  // The trailing separator must go first, or the part after the last separator, the name, would be
  // empty.
  info.folder = WithoutTrailingSep(folder);
  const size_t cut = info.folder.find_last_of("/\\");
  info.name = cut == std::string::npos ? info.folder : info.folder.substr(cut + 1);
  // A folder renamed by hand can still be read; its time just stays at the default.
  if (auto t = TimeOfName(info.name)) info.time = *t;
  return info;
}

}  // namespace

// Everything that can refuse without a trace comes first: the tool, the server's answer and the
// free folder name. From the moment the partial folder exists, each failing exit goes through
// fail, which removes it.
DumpOutcome DumpAllDatabases(Runtime& rt, const DumpRequest& request,
                             const std::function<bool()>& cut) {
  DumpOutcome outcome;
  const std::string tool = DumpToolPath(rt);
  if (tool.empty()) {
    outcome.message = "the dump tool is missing: " + rt.records().mysql.BaseDir + "bin" + Sep() +
                      "mariadb-dump.exe (or mysqldump.exe)";
    return outcome;
  }
  const std::string password = GetMySqlPassword(rt);
  std::string error;
  const std::optional<ServerFacts> facts = AskServer(rt, password, request.at, error);
  if (!facts) {
    outcome.message = "the database server did not answer: " + error;
    return outcome;
  }
  const CommandOutput versionOut =
      ExecuteCommand(rt, JoinCommandLine({tool, "--version"}), {.wait = true});
  const bool systemUsers =
      ToolTakesSystemUsers(versionOut.lines.empty() ? "" : versionOut.lines[0]);

  const std::string final = WithoutTrailingSep(request.folder);
  const std::string partial = final + kPartialSuffix;
  // Neither name may exist yet, so a dump never mixes with files of another one, and the removal
  // in fail touches only a folder made here.
  if (PathExists(final) || PathExists(partial) || !MakeDirs(partial)) {
    outcome.message = "cannot create the folder " + partial;
    return outcome;
  }
  // Leaves outcome.cut as it is: after cutNow has set it, callers tell a cut from a failure by
  // that flag, not by the message.
  auto fail = [&](const std::string& message) {
    RemoveTree(partial);
    outcome.message = message;
    outcome.databases.clear();
    return outcome;
  };
  // An empty function counts as "go on", and calling it would throw.
  auto cutNow = [&] {
    if (!cut || !cut()) return false;
    outcome.cut = true;
    return true;
  };

  std::vector<DumpFile> files;
  // Records a finished file. Size and hash are taken from the file as it lies on disk, so
  // VerifyDump later compares like with like.
  auto finish = [&](const std::string& database, const std::string& file, bool users) {
    DumpFile f;
    f.database = database;
    f.file = file;
    f.users = users;
    // The map is const here, so the key is tested before at() is called; a database without an
    // entry has 0 tables.
    f.tables = users ? 0 : facts->tables.count(database) ? facts->tables.at(database) : 0;
    const std::optional<FileDigest> digest = Sha256OfFile(Joined(partial, file));
    if (!digest) return false;
    f.bytes = digest->bytes;
    f.sha256 = digest->sha256;
    files.push_back(std::move(f));
    return true;
  };

  for (const auto& database : facts->databases) {
    if (std::find(std::begin(kNotDumped), std::end(kNotDumped), database) != std::end(kNotDumped))
      continue;
    // Left to the accounts run after the loop.
    if (database == "mysql" && systemUsers) continue;
    // Asked before each run and not during one, so a cut waits until the tool has finished the
    // current database.
    if (cutNow()) return fail("cut");
    const std::string file = database == "mysql" ? kUsersFile : FileNameFor(database);
    // The "--" ends the options, so a database name that starts with a hyphen is not read as one.
    // --databases makes the tool write CREATE DATABASE and USE into the file, which the restore
    // depends on.
    const ToolRun run = RunDumpTool(rt, tool, password, request.at, Joined(partial, file),
                                    {"--databases", "--", database});
    if (!run.ok) return fail(EscapeControls(database) + ": " + run.error);
    if (!finish(database, file, database == "mysql")) return fail("cannot read " + file);
    outcome.databases.push_back(database);
    if (database != "mysql" && facts->nonTransactional.count(database))
      outcome.nonTransactional = true;
  }
  if (systemUsers) {
    if (cutNow()) return fail("cut");
    // The accounts as CREATE USER IF NOT EXISTS and their grants: a restore
    // brings back an account that is gone and leaves one that is there.
    const ToolRun run = RunDumpTool(rt, tool, password, request.at, Joined(partial, kUsersFile),
                                    {"--system=users", "--insert-ignore"});
    if (!run.ok) return fail("users: " + run.error);
    if (!finish("mysql", kUsersFile, true)) return fail(std::string("cannot read ") + kUsersFile);
  }

  // Taken after the tool runs, so the manifest's time can be later than the one in the folder
  // name, which was chosen before them.
  const LocalDateTime now = rt.platform.LocalNow();
  try {
    // The manifest must be inside before the folder is renamed, since the final name promises a
    // complete dump.
    WriteFileAtomic(Joined(partial, kManifest), ManifestText(*facts, now, files));
  } catch (const FileError& e) {
    return fail(e.what());
  }
  // The last chance to cut: after the rename the dump stands and retention or a restore may count
  // on it.
  if (cutNow()) return fail("cut");
  if (!RenameFile(partial, final)) return fail("cannot rename " + partial);
  outcome.ok = true;
  outcome.folder = final;
  return outcome;
}

std::string DumpRoot(const Runtime& rt) {
  std::string folder = rt.records().userConfig.DumpFolder;
  // Location is joined as it stands and must end with a separator. Both ways out return a path
  // that ends with one, which NewDumpFolder needs.
  if (folder.empty()) return rt.records().os.Location + "mysql" + Sep() + "dumps" + Sep();
  folder = NativeSeparators(folder);
  if (folder.back() != '/' && folder.back() != kPathSep) folder += Sep();
  return folder;
}

// The ".partial" name is tested too, so a dump left unfinished in the same second is not run into.
// The second dump of a second gets "-2", the third "-3".
std::string NewDumpFolder(Runtime& rt, const std::string& root) {
  const std::string base = root + StampOf(rt.platform.LocalNow());
  std::string name = base;
  for (int n = 2; PathExists(name) || PathExists(name + kPartialSuffix); ++n)
    name = base + "-" + std::to_string(n);
  return name;
}

std::vector<DumpInfo> ListDumps(const std::string& root) {
  // Holds whatever lies in the root; names that are no dumps are sorted along and dropped in the
  // loop below.
  std::vector<std::string> names = ListFolderNames(root);
  // By time, then by the number after it: "-10" comes after "-9".
  auto order = [](const std::string& name) {
    // Character 15 is the hyphen, so the number starts at 16. No suffix counts as 1 and sorts
    // before "-2".
    const std::string suffix = name.size() > 16 ? name.substr(16) : "";
    return std::make_pair(name.substr(0, 15), suffix.empty() ? 1 : std::atoi(suffix.c_str()));
  };
  std::sort(names.begin(), names.end(),
            [&](const std::string& a, const std::string& b) { return order(a) < order(b); });
  std::vector<DumpInfo> dumps;
  for (const auto& name : names) {
    if (!TimeOfName(name)) continue;  // a ".partial" folder among them
    std::string error;
    std::optional<DumpInfo> info = ReadManifest(WithoutTrailingSep(root) + Sep() + name, error);
    if (!info) continue;
    // Only sizes are compared, which keeps listing quick with big dumps. A missing file or a wrong
    // size drops the dump without a message.
    bool whole = true;
    for (const auto& f : info->files) {
      const std::optional<uint64_t> size = FileSize(Joined(info->folder, f.file));
      if (!size || *size != f.bytes) whole = false;
    }
    if (whole) dumps.push_back(std::move(*info));
  }
  return dumps;
}

std::optional<DumpInfo> NewestDump(Runtime& rt) {
  std::vector<DumpInfo> dumps = ListDumps(DumpRoot(rt));
  if (dumps.empty()) return std::nullopt;
  // The list runs from oldest to newest, so the last is wanted.
  return std::move(dumps.back());
}

// Stops at the first problem and returns it. Each file is read in full for its hash, so this takes
// time with the dump's size.
std::optional<std::string> VerifyDump(const std::string& folder, DumpInfo* info) {
  std::string error;
  std::optional<DumpInfo> read = ReadManifest(folder, error);
  if (!read) return error;
  for (const auto& f : read->files) {
    const std::string path = Joined(read->folder, f.file);
    const std::optional<FileDigest> digest = Sha256OfFile(path);
    if (!digest) return f.file + ": missing or unreadable";
    // The size is compared before the hash because a truncated file fails both, and the byte
    // counts say more.
    if (digest->bytes != f.bytes)
      return f.file + ": " + std::to_string(digest->bytes) + " bytes, the manifest says " +
             std::to_string(f.bytes);
    if (digest->sha256 != f.sha256) return f.file + ": SHA-256 differs from the manifest";
    if (!EndsWithCompletionLine(path))
      return f.file + ": does not end with \"" + std::string(kDumpCompletedLine) + "\"";
  }
  // Filled in only on success; on a problem the caller's info stays untouched.
  if (info) *info = std::move(*read);
  return std::nullopt;
}

}  // namespace qx
