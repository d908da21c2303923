/*
 * Finds, decodes and writes the PHP assignment of the database password, one line of text at a
 * time. The readers try the occurrences of kPasswordName from left to right, so an earlier mention
 * that does not fit does not hide a later assignment. ReadAssignedPassword asks the stricter
 * ParsePasswordLine first and only then tries a plain double-quoted string. An optional holding an
 * empty string is an empty password, while nullopt means that no value could be read.
 */
#include "site/php_password_line.h"

#include <cstring>

namespace qx {

namespace {

bool IsPcreSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsQuote(char c) {
  return c == '\'' || c == '"';
}

// A PHP single-quoted string starting at `open`, then optional blanks and ";".
std::optional<std::string> SingleQuotedAt(const std::string& line, size_t open) {
  std::string value;
  size_t i = open + 1;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    // Other backslashes stay as they are: 'a\'b\n' gives a'b followed by a backslash and an n.
    if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '\'')) {
      value += line[++i];
    } else if (c == '\'') {
      break;
    } else {
      value += c;
    }
  }
  if (i >= line.size()) return std::nullopt;
  size_t j = i + 1;
  while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
  if (j < line.size() && line[j] == ';') return value;
  return std::nullopt;
}

// ['"](\w*)['"]; at `open`.
std::optional<std::string> WordBetweenQuotesAt(const std::string& line, size_t open) {
  size_t i = open + 1;
  while (i < line.size() && IsWordChar(line[i])) ++i;
  // No blank may stand before the ";" here, and the quotes need not match: 'abc"; gives abc.
  if (i + 1 < line.size() && IsQuote(line[i]) && line[i + 1] == ';')
    return line.substr(open + 1, i - open - 1);
  return std::nullopt;
}

// Where the value assigned after the name at `pos` begins, or npos.
size_t AssignedValueAt(const std::string& line, size_t pos) {
  size_t i = pos + std::strlen(kPasswordName);
  while (i < line.size() && IsPcreSpace(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return std::string::npos;
  ++i;
  while (i < line.size() && IsPcreSpace(line[i])) ++i;
  // Equals line.size() when nothing follows the "=", which still counts as an assignment, so check
  // it before indexing.
  return i;
}

// "…"; at `open` with nothing PHP would interpolate or unescape inside.
std::optional<std::string> PlainDoubleQuotedAt(const std::string& line, size_t open) {
  const size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  const std::string value = line.substr(open + 1, close - open - 1);
  // This also catches an escaped quote: for "a\"b"; the search stops at the inner quote, and the
  // backslash left in the value rejects it.
  if (value.find_first_of("$\\") != std::string::npos) return std::nullopt;
  size_t j = close + 1;
  while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
  if (j < line.size() && line[j] == ';') return value;
  return std::nullopt;
}

}  // namespace

bool AssignsPassword(const std::string& line) {
  for (size_t pos = line.find(kPasswordName); pos != std::string::npos;
       pos = line.find(kPasswordName, pos + 1)) {
    if (AssignedValueAt(line, pos) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> ReadAssignedPassword(const std::string& line) {
  if (auto v = ParsePasswordLine(line)) return v;
  for (size_t pos = line.find(kPasswordName); pos != std::string::npos;
       pos = line.find(kPasswordName, pos + 1)) {
    const size_t i = AssignedValueAt(line, pos);
    // The bound also rejects npos, the largest size_t.
    if (i < line.size() && line[i] == '"') {
      if (auto v = PlainDoubleQuotedAt(line, i)) return v;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ParsePasswordLine(const std::string& line) {
  const size_t nameLen = std::strlen(kPasswordName);
  for (size_t pos = line.find(kPasswordName); pos != std::string::npos;
       pos = line.find(kPasswordName, pos + 1)) {
    size_t i = pos + nameLen;
    while (i < line.size() && IsPcreSpace(line[i])) ++i;
    if (i >= line.size() || line[i] != '=') continue;
    ++i;
    while (i < line.size() && IsPcreSpace(line[i])) ++i;
    if (i >= line.size() || !IsQuote(line[i])) continue;
    if (line[i] == '\'') {
      if (auto v = SingleQuotedAt(line, i)) return v;
    }
    // Also the second try for a value SingleQuotedAt refused, such as 'abc"; where no closing
    // single quote exists.
    if (auto v = WordBetweenQuotesAt(line, i)) return v;
  }
  return std::nullopt;
}

std::string PhpSingleQuoted(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

std::string PhpPasswordLine(const std::string& password) {
  return std::string(kPasswordName) + "    = '" + PhpSingleQuoted(password) + "';";
}

}  // namespace qx
