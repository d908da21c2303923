#include "site/backup.h"

#include "base/command_runner.h"
#include "base/digits.h"
#include "base/format.h"
#include "base/panel.h"
#include "base/trace.h"
#include "platform/commandline.h"
#include "platform/paths.h"
#include "site/known_secrets.h"

namespace qx {

namespace {

// \d+\.\d+\.\d+\.\d+ at `pos`, with the last group as long as it goes.
bool DottedQuadAt(const std::string& line, size_t pos, std::string* out) {
  size_t i = pos;
  for (int group = 0; group < 4; ++group) {
    const size_t start = i;
    while (i < line.size() && IsDigit(line[i])) ++i;
    if (i == start) return false;
    if (group < 3) {
      if (i >= line.size() || line[i] != '.') return false;
      ++i;
    }
  }
  *out = line.substr(pos, i - pos);
  return true;
}

}  // namespace

// ".*: (\d+\.\d+\.\d+\.\d+)": the greedy ".*" makes the last ": " followed by a
// dotted quad the one that counts.
std::optional<std::string> FindIPv4AfterColon(const std::string& line) {
  for (size_t p = line.rfind(": "); p != std::string::npos;
       p = p == 0 ? std::string::npos : line.rfind(": ", p - 1)) {
    std::string quad;
    if (DottedQuadAt(line, p + 2, &quad)) return quad;
  }
  return std::nullopt;
}

std::optional<std::string> RunBackup(Runtime& rt) {
  if (rt.records().product.BackFile.empty()) return std::nullopt;
  std::string outFolder;
  PrintMessage(rt, "");
  PrintMessage(rt, Lang(rt, "message/bakuping", "正在备份......"));

  const std::string command = rt.records().php.Exe + " \"" + rt.records().product.BackFile + "\"";
  // The script may rightly take long on a big site; ended half-way it would
  // leave a cut archive behind that looks like a good one.
  // Looked for over the whole output: a script that lists megabytes between
  // the two lines still reports both.
  const std::string databaseSaved = "Backuping database, successfully saved";
  const std::string filesSaved = "Backuping files, successfully saved";
  const CommandOutput out = ExecuteCommand(rt, command,
                                           {.wait = false,
                                            .hideWindow = true,
                                            .timeLimit = TimeLimit::kNone,
                                            .linesToFind = {databaseSaved, filesSaved}});
  const bool databaseOk = OutputContains(out.lines, databaseSaved);
  const bool filesOk = OutputContains(out.lines, filesSaved);
  const std::string success = Lang(rt, "message/bakupSuccess", "备份成功。");
  if (databaseOk) AppendMessage(rt, "Database " + success + "  ");
  if (filesOk) AppendMessage(rt, "Files " + success + "  ");
  if (databaseOk || filesOk) {
    const LocalDateTime now = rt.platform.LocalNow();
    outFolder = rt.records().os.Location + rt.records().product.Id + Sep() + "backup" + Sep() +
                std::to_string(now.year) + TwoDigits(now.month);
  }
  if (!(databaseOk && filesOk)) {
    PrintMessage(rt, "Backup failed. Message: ");
    // One panel call for the whole listing: a script may print megabytes.
    // A failed script may print the database password (a connection string,
    // its configuration): what the installation knows is masked first.
    const SecretMasker masker(KnownSecrets(rt).secrets);
    std::string listing;
    size_t total = 0;
    for (const auto& line : out.lines) total += line.size() + 4;
    listing.reserve(total);
    for (const auto& line : out.lines) {
      listing += "\r\n- ";
      listing += masker.Mask(line);
    }
    if (!listing.empty()) AppendMessage(rt, listing);
  }
  return outFolder;
}

bool InitBat(Runtime& rt) {
  if (rt.records().product.InitBatFile.empty()) return false;
  const std::string address = "http://" + GetLocalIP(rt) + ":" +
                              std::to_string(rt.records().apache.Port) + "/" +
                              rt.records().product.Id + "/";
  const std::string command = QuoteArg(rt.records().product.InitBatFile) + " " +
                              QuoteArg(rt.records().php.Exe) + " " + QuoteArg(address);
  const CommandOutput out = ExecuteCommand(
      rt, command, {.wait = true, .hideWindow = true, .timeLimit = TimeLimit::kNone});
  const bool success = out.exitCode == 0;
  TraceLog(rt, "> InitBat: " + BoolText(success, "true", "false"), kNoValue);
  return success;
}

std::string GetLocalIP(Runtime& rt) {
  std::string address = "127.0.0.1";
  const CommandOutput out = ExecuteCommand(rt, "ipconfig");
  for (const auto& line : out.lines) {
    if (auto found = FindIPv4AfterColon(line)) {
      address = *found;
      break;
    }
  }
  TraceLog(rt, "> GetLocalIP: " + address, kNoValue);
  return address;
}

}  // namespace qx
