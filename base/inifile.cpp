#include "base/inifile.h"

#include "platform/files.h"

namespace qx {

namespace {
char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  return a.size() < b.size();
}

std::string TrimControl(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool MatchSection(const std::string& line, std::string& section) {
  // Leftmost "[", greedy ".+" up to the last "]" that leaves at least one
  // character. When the first "[" has no such "]", no later one has either, so
  // one look at each end decides (a line of many "[" stays linear).
  const size_t open = line.find('[');
  const size_t close = line.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close <= open + 1) return false;
  section = line.substr(open + 1, close - open - 1);
  return true;
}

bool MatchKeyValue(const std::string& line, std::string& key, std::string& value) {
  size_t i = 0;
  const size_t n = line.size();
  while (i < n) {
    if (!IsWord(line[i])) {
      ++i;
      continue;
    }
    size_t runEnd = i;
    while (runEnd < n && IsWord(line[runEnd])) ++runEnd;
    size_t p = runEnd;
    while (p < n && IsSpace(line[p])) ++p;
    if (p < n && line[p] == '=') {
      key = line.substr(i, runEnd - i);
      ++p;
      while (p < n && IsSpace(line[p])) ++p;
      value = line.substr(p);
      return true;
    }
    i = runEnd;  // any later start inside this run ends at the same place and fails too
  }
  return false;
}

void ParseIniLines(const std::vector<std::string>& lines, const IniParseOptions& opts,
                   IniTable& table) {
  table.clear();
  std::string section;
  for (const auto& raw : lines) {
    std::string line = TrimControl(raw);
    if (!line.empty() && (line[0] == ';' || (opts.hashIsComment && line[0] == '#'))) continue;
    std::string s, k, v;
    if (MatchSection(line, s)) {
      section = s;
    } else if (MatchKeyValue(line, k, v)) {
      table.emplace(section + "/" + k, v);  // first occurrence wins
    }
  }
}

TIniFile::TIniFile(const std::string& fileName) {
  if (!fileName.empty()) LoadFromFile(fileName);
}

void TIniFile::LoadFromFile(const std::string& fileName) {
  if (!fileName.empty()) fileName_ = fileName;
  // A missing or unreadable file leaves the reader as it was; a failure while
  // storing keeps what was stored. Either way the load ends quietly.
  try {
    const std::vector<std::string> lines = ReadLines(fileName_);
    if (lines.empty()) return;
    ParseIniLines(lines, IniParseOptions{true}, values_);
  } catch (const std::exception&) {
  }
}

std::string TIniFile::ReadString(const std::string& path, const std::string& def) const {
  auto it = values_.find(path);
  if (it == values_.end() || it->second.empty()) return def;
  return it->second;
}

}  // namespace qx
