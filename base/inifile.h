#pragma once
// Reader of INI-style text files: one load, lookups by "section/key" that
// ignore letter case, defaults for missing and empty values.
#include <map>
#include <string>
#include <vector>

namespace qx {

// Case-insensitive ordering of paths (ASCII letters folded).
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using IniTable = std::map<std::string, std::string, CaseInsensitiveLess>;

struct IniParseOptions {
  bool hashIsComment = true;  // config.ini: "#" and ";" start comments; language files: ";" only
};

// Parses lines into table (emptied first). A path that repeats keeps its first value
// and the load goes on.
void ParseIniLines(const std::vector<std::string>& lines, const IniParseOptions& opts,
                   IniTable& table);

// The two line patterns, exposed for tests: "\[(.+)\]" and "(\w+)\s*=\s*(.*)".
bool MatchSection(const std::string& trimmed, std::string& section);
bool MatchKeyValue(const std::string& trimmed, std::string& key, std::string& value);
std::string TrimControl(const std::string& s);  // drops leading/trailing chars <= 32

class TIniFile {
 public:
  explicit TIniFile(const std::string& fileName = "");
  void LoadFromFile(const std::string& fileName);
  std::string ReadString(const std::string& path, const std::string& def) const;
  const std::string& FileName() const { return fileName_; }

 private:
  IniTable values_;
  std::string fileName_;
};

}  // namespace qx
