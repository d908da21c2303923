#include "base/secret_mask.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace qx {

namespace {

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool MatchesNoCase(std::string_view text, size_t at, std::string_view lowerWord) {
  if (at + lowerWord.size() > text.size()) return false;
  for (size_t k = 0; k < lowerWord.size(); ++k) {
    if (Lower(text[at + k]) != lowerWord[k]) return false;
  }
  return true;
}

void ReplaceEvery(std::string& text, const std::string& secret) {
  if (secret.size() < kMinLiteralSecret) return;
  size_t at = 0;
  while ((at = text.find(secret, at)) != std::string::npos) {
    text.replace(at, secret.size(), kSecretMask);
    at += sizeof(kSecretMask) - 1;
  }
}

// The characters hash encodings use after their prefix.
bool IsHashChar(char c) {
  return IsWordChar(c) || c == '.' || c == '/' || c == '$' || c == '+' || c == '=';
}

std::string MaskHashes(const std::string& text) {
  static constexpr std::array<std::string_view, 8> kPrefixes{"$apr1$", "$2y$", "$2a$", "$2b$",
                                                             "$1$",    "$5$",  "$6$",  "$a$"};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    if (text[i] == '$') {
      for (std::string_view p : kPrefixes) {
        if (MatchesNoCase(text, i, p)) {
          end = i + p.size();
          while (end < text.size() && IsHashChar(text[end])) ++end;
          break;
        }
      }
    } else if (text[i] == '{' && MatchesNoCase(text, i, "{sha}")) {
      end = i + 5;
      while (end < text.size() && IsHashChar(text[end])) ++end;
    } else if (text[i] == '*' && i + 41 <= text.size()) {
      size_t k = i + 1;
      while (k < i + 41 && IsHex(text[k])) ++k;
      if (k == i + 41 && (k == text.size() || !IsHex(text[k]))) end = k;
    }
    if (end > i) {
      out += kSecretMask;
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// Where a password-like key ends: the rest of its name ("password",
// "db_pass", "MYSQL_PWD"), then what may stand between it and its value:
// closing quotes and brackets, blanks, and one separator ("=", ":", "=>",
// ","). npos when no separator follows, so a plain sentence that mentions a
// password keeps its words.
size_t AfterKey(std::string_view text, size_t nameEnd) {
  size_t i = nameEnd;
  while (i < text.size() && IsWordChar(text[i])) ++i;
  while (i < text.size() && (text[i] == '\'' || text[i] == '"' || text[i] == ']' ||
                             text[i] == ')' || text[i] == ' ' || text[i] == '\t')) {
    ++i;
  }
  if (i >= text.size()) return std::string_view::npos;
  if (text.compare(i, 2, "=>") == 0) {
    i += 2;
  } else if (text[i] == '=' || text[i] == ':' || text[i] == ',') {
    ++i;
  } else {
    return std::string_view::npos;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i;
}

// The value at i: a quoted text up to its closing quote, or a word up to a
// blank or a punctuation that ends a value. Returns its end.
size_t ValueEnd(std::string_view text, size_t i, size_t& valueStart) {
  if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
    const char quote = text[i];
    valueStart = i + 1;
    size_t k = valueStart;
    while (k < text.size() && text[k] != quote && text[k] != '\n' && text[k] != '\r') {
      if (text[k] == '\\' && k + 1 < text.size()) ++k;
      ++k;
    }
    return std::min(k, text.size());
  }
  valueStart = i;
  size_t k = i;
  while (k < text.size() && text[k] != ' ' && text[k] != '\t' && text[k] != '\r' &&
         text[k] != '\n' && text[k] != ';' && text[k] != ',' && text[k] != '&' && text[k] != ')' &&
         text[k] != '\'' && text[k] != '"') {
    ++k;
  }
  return k;
}

std::string MaskKeyedValues(const std::string& text) {
  static constexpr std::array<std::string_view, 4> kKeys{"pass", "pwd", "secret", "identified by"};
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t keyEnd = std::string::npos;
    for (std::string_view key : kKeys) {
      if (MatchesNoCase(text, i, key)) {
        keyEnd = i + key.size();
        break;
      }
    }
    if (keyEnd == std::string::npos) {
      ++i;
      continue;
    }
    size_t valueAt = std::string::npos;
    if (MatchesNoCase(text, i, "identified by")) {
      valueAt = keyEnd;
      while (valueAt < text.size() && text[valueAt] == ' ') ++valueAt;
    } else {
      valueAt = AfterKey(text, keyEnd);
    }
    if (valueAt == std::string::npos || valueAt >= text.size()) {
      i = keyEnd;
      continue;
    }
    size_t valueStart = valueAt;
    const size_t valueEnd = ValueEnd(text, valueAt, valueStart);
    const std::string_view value = std::string_view(text).substr(valueStart, valueEnd - valueStart);
    // MySQL's "(using password: YES)" says whether one was given, not which.
    if (value.empty() || value == "YES" || value == "NO" || value == kSecretMask) {
      i = std::max(valueEnd, keyEnd);
      continue;
    }
    out.append(text, copied, valueStart - copied);
    out += kSecretMask;
    copied = valueEnd;
    i = valueEnd;
  }
  out.append(text, copied, std::string::npos);
  return out;
}

}  // namespace

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string MaskSecrets(const std::string& text, const std::vector<std::string>& knownSecrets) {
  std::string out = text;
  // Longest first: a secret that contains another is masked whole.
  std::vector<std::string> secrets;
  for (const auto& s : knownSecrets) {
    if (s.empty()) continue;
    secrets.push_back(s);
    secrets.push_back(Base64(s));
  }
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const auto& s : secrets) ReplaceEvery(out, s);
  return MaskKeyedValues(MaskHashes(out));
}

}  // namespace qx
