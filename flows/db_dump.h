#pragma once
// Dumps of every database with the stack's own dump tool. A dump is a folder
// named YYYYMMDD-HHMMSS under the dump root holding one "<database>.sql" per
// database and "manifest.json" (database, bytes, SHA-256 of each file, the
// server's version, the time). While it is written the folder is named
// YYYYMMDD-HHMMSS.partial; it takes its final name only once every file ended
// with the tool's completion line and the manifest is written, so a folder
// with the final name and a valid manifest is a complete dump and nothing
// else is one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "site/db_login.h"  // DbEndpoint: where the server listens

namespace qx {

struct DumpRequest {
  DbEndpoint at;
  std::string folder;  // the final folder to create; its parent is made when missing
};

struct DumpOutcome {
  bool ok = false;
  std::string folder;                  // the final folder, once ok
  std::vector<std::string> databases;  // the databases dumped
  // Aria or MyISAM tables were dumped: the consistent snapshot does not cover them.
  bool nonTransactional = false;
  bool cut = false;     // ended early because cut said so
  std::string message;  // why it failed; empty when ok
};

// Dumps every database but information_schema, performance_schema and sys,
// logged in as root with the product's database password (which stands in an
// owner-only option file only while a tool runs). Users and grants go in with
// the tool's --system=users where it has that switch, else the mysql database
// is dumped. cut (may be empty) is asked between the steps: when it says
// true the dump ends, its unfinished folder is removed and the outcome says
// cut. A failed or cut dump leaves no folder behind.
DumpOutcome DumpAllDatabases(Runtime& rt, const DumpRequest& request,
                             const std::function<bool()>& cut);

// The completion line the tool writes last.
inline constexpr char kDumpCompletedLine[] = "-- Dump completed";
// The end of the name of a folder that is still being written.
inline constexpr char kPartialSuffix[] = ".partial";

struct DumpFile {
  std::string database;
  std::string file;  // the name inside the dump folder
  uint64_t bytes = 0;
  std::string sha256;  // lower-case hex
  int tables = 0;      // base tables when it was dumped
  bool users = false;  // the accounts and grants (--system=users), not a database
};

struct DumpInfo {
  std::string folder;  // the full path, with no trailing separator
  std::string name;    // YYYYMMDD-HHMMSS
  LocalDateTime time;  // from the name
  std::string serverVersion;
  std::vector<DumpFile> files;
  uint64_t bytes = 0;  // the files' bytes together
};

// The dump root: the setting, else the program folder's mysql\dumps\ (with
// its trailing separator).
std::string DumpRoot(const Runtime& rt);
// A final folder name for a dump made now: root + YYYYMMDD-HHMMSS.
std::string NewDumpFolder(Runtime& rt, const std::string& root);

// The complete dumps in root, oldest first: final name, manifest read and
// consistent with the files' sizes (the hashes are checked by VerifyDump).
std::vector<DumpInfo> ListDumps(const std::string& root);
// The newest complete dump in the dump root, for the report.
std::optional<DumpInfo> NewestDump(Runtime& rt);

// Reads and checks a dump folder before a restore: manifest present and
// valid, every file it names present with its bytes and SHA-256, each ending
// with the completion line. Nothing when it is sound; else why not.
std::optional<std::string> VerifyDump(const std::string& folder, DumpInfo* info = nullptr);

}  // namespace qx
