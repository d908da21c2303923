#include "base/secret_mask.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace qx {

namespace {

constexpr size_t kMaskLength = sizeof(kSecretMask) - 1;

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

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

bool MatchesNoCase(std::string_view text, size_t at, std::string_view lowerWord) {
  if (at + lowerWord.size() > text.size()) return false;
  for (size_t k = 0; k < lowerWord.size(); ++k) {
    if (Lower(text[at + k]) != lowerWord[k]) return false;
  }
  return true;
}

// ---- what reads as ordinary text ----

enum class Kind { kLower, kUpper, kDigit, kOther };

// Bytes beyond ASCII are letters without case: a run of them is a word of
// Chinese text, which the panel is full of.
Kind KindOf(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80 || (c >= 'a' && c <= 'z')) return Kind::kLower;
  if (c >= 'A' && c <= 'Z') return Kind::kUpper;
  if (c >= '0' && c <= '9') return Kind::kDigit;
  return Kind::kOther;
}

// A run of letters and digits reads as a word when it is a number or letters
// written as words are: all lower case, all upper case, or capitalised.
bool ReadsAsWord(std::string_view run) {
  bool letters = false, digits = false;
  for (char c : run) (KindOf(c) == Kind::kDigit ? digits : letters) = true;
  if (letters && digits) return false;
  if (digits) return true;
  bool lowerAfterFirst = false, upperAfterFirst = false;
  for (size_t k = 1; k < run.size(); ++k) {
    (KindOf(run[k]) == Kind::kUpper ? upperAfterFirst : lowerAfterFirst) = true;
  }
  return !(lowerAfterFirst && upperAfterFirst);
}

// Words and numbers between punctuation and blanks: what a log line, a path
// or a panel line is made of ("2026-12-", "mysql/bi", "t horse "). Single
// letters between symbols ("dor&3x'y") are not: a text made of them has
// blanks or a longer word nearby.
bool ReadsAsText(std::string_view s) {
  size_t i = 0, longest = 0;
  bool alnum = false, blank = false;
  while (i < s.size()) {
    if (KindOf(s[i]) == Kind::kOther) {
      blank = blank || IsBlank(s[i]);
      ++i;
      continue;
    }
    size_t end = i;
    while (end < s.size() && KindOf(s[end]) != Kind::kOther) ++end;
    if (!ReadsAsWord(s.substr(i, end - i))) return false;
    alnum = true;
    longest = std::max(longest, end - i);
    i = end;
  }
  return !alnum || blank || longest >= 4;
}

// ---- the forms of a secret ----

// Which bytes an encoder leaves as they are besides letters, digits, "-", "_"
// and ".": RFC 3986 ("~", rawurlencode, most clients), none (PHP's urlencode,
// which writes "~" as %7E), or "*" (an HTML form's encoding).
enum class UrlKeeps { kTilde, kNothing, kStar };

std::string UrlEncoded(std::string_view s, bool upperHex, bool plusForBlank,
                       UrlKeeps keeps = UrlKeeps::kTilde) {
  const char* hex = upperHex ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || (c == '~' && keeps == UrlKeeps::kTilde) ||
        (c == '*' && keeps == UrlKeeps::kStar)) {
      out += c;
    } else if (c == ' ' && plusForBlank) {
      out += '+';
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

// A form decoded once by something that took "%XX" but not "+".
std::string BlanksAsPlus(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '+');
  return s;
}

// HTML's escaping (PHP's htmlspecialchars and the like): the single quote as
// each writer spells it, or not at all.
std::string HtmlEscaped(std::string_view s, std::string_view apostrophe) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += apostrophe.empty() ? std::string_view("'") : apostrophe;
        break;
      default:
        out += c;
    }
  }
  return out;
}

// How the web server writes a request's text into its error log: quotes and
// backslashes escaped, controls by name, every other byte outside printable
// ASCII (a non-ASCII password's UTF-8) as \xhh.
std::string ApacheLogEscaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    const char* named = c == '\b'   ? "\\b"
                        : c == '\n' ? "\\n"
                        : c == '\r' ? "\\r"
                        : c == '\t' ? "\\t"
                        : c == '\v' ? "\\v"
                        : c == '\\' ? "\\\\"
                        : c == '"'  ? "\\\""
                                    : nullptr;
    if (named) {
      out += named;
    } else if (u < 0x20 || u >= 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// SQL's standard doubling, and MySQL's backslash escapes.
std::string SqlEscaped(std::string_view s, bool backslashes) {
  std::string out;
  for (char c : s) {
    if (backslashes && (c == '\\' || c == '\'' || c == '"')) {
      out += '\\';
    } else if (!backslashes && c == '\'') {
      out += '\'';
    }
    out += c;
  }
  return out;
}

// The next UTF-8 character at i as a code point, or -1 when the bytes are no
// UTF-8; i moves past it.
long NextCodePoint(std::string_view s, size_t& i) {
  const auto u = static_cast<unsigned char>(s[i]);
  const int extra = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : u >= 0x80 ? -1 : 0;
  if (extra < 0 || i + extra >= s.size()) return -1;
  long cp = extra == 0 ? u : u & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void AppendU(std::string& out, long unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
}

// What JSON encoders write: PHP's json_encode escapes "/" and writes every
// character beyond ASCII as \uXXXX (unless told JSON_UNESCAPED_UNICODE);
// most others do neither. Control characters are \u00XX for all.
std::string JsonEscaped(std::string_view s, bool slashes, bool unicode) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"' || c == '\\' || (slashes && c == '/')) {
      out += '\\';
      out += c;
      ++i;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      AppendU(out, static_cast<unsigned char>(c));
      ++i;
    } else if (static_cast<unsigned char>(c) >= 0x80 && unicode) {
      size_t at = i;
      const long cp = NextCodePoint(s, at);
      if (cp < 0) {
        out += c;
        ++i;
        continue;
      }
      if (cp >= 0x10000) {
        AppendU(out, 0xD800 + ((cp - 0x10000) >> 10));
        AppendU(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        AppendU(out, cp);
      }
      i = at;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

uint64_t PieceAt(std::string_view s, size_t at) {
  uint64_t v = 0;
  std::memcpy(&v, s.data() + at, kSecretPiece);
  return v;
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

// ---- values where a password stands ----

// The end of a quoted value whose opening quote is at `open`: the next quote
// of its kind that is neither escaped by a backslash nor doubled (SQL's '').
size_t QuotedEnd(std::string_view text, size_t open) {
  const char quote = text[open];
  size_t k = open + 1;
  while (k < text.size() && !IsLineEnd(text[k])) {
    if (text[k] == '\\' && k + 1 < text.size() && !IsLineEnd(text[k + 1])) {
      k += 2;
    } else if (text[k] == quote) {
      if (k + 1 < text.size() && text[k + 1] == quote) {
        k += 2;
      } else {
        return k;
      }
    } else {
      ++k;
    }
  }
  return k;
}

struct Span {
  size_t start, end;
};

constexpr Span kNoSpan{std::string_view::npos, std::string_view::npos};

// One argument of a command line: quoted, or up to a blank.
Span TokenAt(std::string_view text, size_t i) {
  if (i < text.size() && (text[i] == '\'' || text[i] == '"')) return {i + 1, QuotedEnd(text, i)};
  size_t k = i;
  while (k < text.size() && !IsBlank(text[k]) && !IsLineEnd(text[k])) ++k;
  return {i, k};
}

// Whether what follows the blank at k starts an item of its own: an option
// ("-u"), or another "key=" or "key:".
bool AnotherItemAt(std::string_view text, size_t k) {
  while (k < text.size() && IsBlank(text[k])) ++k;
  if (k < text.size() && text[k] == '-') return true;
  const size_t word = k;
  while (k < text.size() && (IsWordChar(text[k]) || text[k] == '.')) ++k;
  return k > word && k < text.size() && (text[k] == '=' || text[k] == ':');
}

// An unquoted value after "key=": it may hold blanks ("password=correct horse
// battery staple"), so it runs to the end of the line, the closing of a quote
// or bracket it stands in, a separator of settings, or another item.
size_t FreeValueEnd(std::string_view text, size_t i) {
  size_t k = i;
  while (k < text.size()) {
    const char c = text[k];
    if (IsLineEnd(c) || c == '\'' || c == '"' || c == ')' || c == ']' || c == '}' || c == ';' ||
        c == ',' || c == '&' || c == '<') {
      break;
    }
    if (IsBlank(c)) {
      // A run of blanks is looked past once, so a long run costs its length.
      const size_t blanks = k;
      while (k < text.size() && IsBlank(text[k])) ++k;
      if (AnotherItemAt(text, blanks)) return blanks;
      continue;
    }
    ++k;
  }
  while (k > i && IsBlank(text[k - 1])) --k;
  return k;
}

// The end of a value quoted with escaped quotes (JSON inside a JSON string:
// {\"password\":\"…\"}), the quote after the backslash at `open`: the next
// such quote. Escaped once more, a quote inside the value has three
// backslashes before it and a backslash of the value two more, so the
// closing quote is the one after 1, 5, 9… backslashes. Returns the position
// of the closing quote's backslash.
size_t EscapedQuotedEnd(std::string_view text, size_t open) {
  const char quote = text[open];
  size_t backslashes = 0;
  for (size_t k = open + 1; k < text.size() && !IsLineEnd(text[k]); ++k) {
    if (text[k] == '\\') {
      ++backslashes;
      continue;
    }
    if (text[k] == quote && backslashes % 4 == 1) return k - 1;
    backslashes = 0;
  }
  size_t end = open + 1;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  return end;
}

// PHP's serialize writes a string's length before it: 's:12:"…";'.
Span SerializedValue(std::string_view text, size_t i) {
  if (text.compare(i, 3, ";s:") != 0) return kNoSpan;
  size_t k = i + 3;
  size_t length = 0;
  const size_t digits = k;
  while (k < text.size() && text[k] >= '0' && text[k] <= '9' && k - digits < 9) {
    length = length * 10 + static_cast<size_t>(text[k++] - '0');
  }
  if (k == digits || text.compare(k, 2, ":\"") != 0) return kNoSpan;
  const size_t start = k + 2;
  return {start, start + std::min(length, text.size() - start)};
}

Span ValueAt(std::string_view text, size_t i) {
  if (i < text.size() && (text[i] == '\'' || text[i] == '"')) return {i + 1, QuotedEnd(text, i)};
  if (i + 1 < text.size() && text[i] == '\\' && (text[i + 1] == '"' || text[i + 1] == '\'')) {
    return {i + 2, EscapedQuotedEnd(text, i + 1)};
  }
  return {i, FreeValueEnd(text, i)};
}

size_t SkipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

// What the line so far has named: the short option -p and a bare
// "password" argument are a password only on a MySQL client's command line.
struct LineSoFar {
  bool mysql = false;
  bool mysqladmin = false;
};

// The longest key name looked back over for the "-" of an option or the "<"
// of a tag: longer runs of word characters are no key anyone writes.
constexpr size_t kKeyNameLimit = 64;
// The longest "user:password@host" looked for after "://".
constexpr size_t kAuthorityLimit = 1024;

// The panel's own lines name a password in Chinese: "密码:%s", "请记下新密码：%s".
constexpr std::string_view kFullwidthColon = "\xEF\xBC\x9A";

// After a key whose name holds "pass", "pwd", "secret" or a Chinese
// "password" at keyAt.
Span KeyedValue(std::string_view text, size_t keyAt, size_t keyEnd, const LineSoFar& line) {
  size_t wordStart = keyAt;
  while (wordStart > 0 && keyAt - wordStart < kKeyNameLimit && IsWordChar(text[wordStart - 1])) {
    --wordStart;
  }
  size_t i = keyEnd;
  while (i < text.size() && IsWordChar(text[i])) ++i;
  const size_t nameEnd = i;
  // <password>…</password>
  if (wordStart > 0 && text[wordStart - 1] == '<') {
    while (i < text.size() && text[i] != '>' && text[i] != '<' && !IsLineEnd(text[i])) ++i;
    if (i >= text.size() || text[i] != '>') return kNoSpan;
    size_t end = ++i;
    while (end < text.size() && text[end] != '<' && !IsLineEnd(text[end])) ++end;
    return {i, end};
  }
  while (i < text.size() && (text[i] == '\'' || text[i] == '"' || text[i] == ']' ||
                             text[i] == ')' || text[i] == '\\' || IsBlank(text[i]))) {
    ++i;
  }
  if (const Span serialized = SerializedValue(text, i); serialized.start != kNoSpan.start) {
    return serialized;
  }
  if (text.compare(i, kFullwidthColon.size(), kFullwidthColon) == 0) {
    return ValueAt(text, SkipBlanks(text, i + kFullwidthColon.size()));
  }
  if (i < text.size() && (text.compare(i, 2, "=>") == 0 || text[i] == '=' || text[i] == ':' ||
                          text[i] == ',' || text[i] == '(')) {
    i += text.compare(i, 2, "=>") == 0 ? 2 : 1;
    return ValueAt(text, SkipBlanks(text, i));
  }
  // "--password SECRET", and mysqladmin's "password NEW": the next argument.
  const bool option = text[wordStart] == '-';
  if ((option || line.mysqladmin) && nameEnd < text.size() && IsBlank(text[nameEnd])) {
    const size_t at = SkipBlanks(text, nameEnd);
    if (at < text.size() && text[at] != '-' && !IsLineEnd(text[at])) return TokenAt(text, at);
  }
  return kNoSpan;
}

// "IDENTIFIED [WITH plugin] BY|AS [PASSWORD] 'value'", blanks of any width.
Span IdentifiedValue(std::string_view text, size_t keyEnd) {
  size_t i = SkipBlanks(text, keyEnd);
  if (MatchesNoCase(text, i, "with") && i + 4 < text.size() && IsBlank(text[i + 4])) {
    i = SkipBlanks(text, i + 4);
    while (i < text.size() && !IsBlank(text[i]) && !IsLineEnd(text[i])) ++i;
    i = SkipBlanks(text, i);
  }
  if (MatchesNoCase(text, i, "by")) {
    i += 2;
  } else if (MatchesNoCase(text, i, "as")) {
    i += 2;
  } else {
    return kNoSpan;
  }
  if (i >= text.size() || !IsBlank(text[i])) return kNoSpan;
  i = SkipBlanks(text, i);
  if (MatchesNoCase(text, i, "password") && i + 8 < text.size() && IsBlank(text[i + 8])) {
    i = SkipBlanks(text, i + 8);
  }
  return TokenAt(text, i);
}

// The password of "scheme://user:password@host".
Span UrlPassword(std::string_view text, size_t authority) {
  size_t end = authority;
  while (end < text.size() && end - authority < kAuthorityLimit && text[end] != '/' &&
         text[end] != '?' && text[end] != '#' && text[end] != '\'' && text[end] != '"' &&
         text[end] != '<' && text[end] != '>' && !IsBlank(text[end]) && !IsLineEnd(text[end])) {
    ++end;
  }
  const std::string_view userinfoAndHost = text.substr(authority, end - authority);
  const size_t at = userinfoAndHost.rfind('@');
  if (at == std::string_view::npos) return kNoSpan;
  const size_t colon = userinfoAndHost.substr(0, at).find(':');
  if (colon == std::string_view::npos) return kNoSpan;
  return {authority + colon + 1, authority + at};
}

// "Authorization: Basic cXVv…": the credentials after the scheme.
Span AuthorizationValue(std::string_view text, size_t keyEnd) {
  size_t i = SkipBlanks(text, keyEnd);
  Span token = TokenAt(text, i);
  const size_t next = SkipBlanks(text, token.end);
  if (next > token.end && next < text.size() && !IsLineEnd(text[next])) token = TokenAt(text, next);
  return token;
}

// mysql's "-pSECRET" (the short option takes its value attached).
Span ShortPasswordOption(std::string_view text, size_t i, const LineSoFar& line) {
  if (text.compare(i, 2, "-p") != 0 || i + 2 >= text.size()) return kNoSpan;
  if (i > 0 && !IsBlank(text[i - 1]) && text[i - 1] != '"' && text[i - 1] != '\'') return kNoSpan;
  if (IsBlank(text[i + 2]) || IsLineEnd(text[i + 2])) return kNoSpan;
  if (!line.mysql) return kNoSpan;
  return TokenAt(text, i + 2);
}

std::string MaskKeyedValues(const std::string& text) {
  // "密码" and "密碼": the panel's Chinese for a password.
  static constexpr std::array<std::string_view, 5> kKeys{
      "pass", "pwd", "secret", "\xE5\xAF\x86\xE7\xA0\x81", "\xE5\xAF\x86\xE7\xA2\xBC"};
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t i = 0;
  LineSoFar line;
  while (i < text.size()) {
    // No value spans a line break, so every break is passed here.
    if (IsLineEnd(text[i])) line = {};
    if (MatchesNoCase(text, i, "mysql") || MatchesNoCase(text, i, "mariadb")) {
      line.mysql = true;
      line.mysqladmin = line.mysqladmin || MatchesNoCase(text, i, "mysqladmin") ||
                        MatchesNoCase(text, i, "mariadb-admin");
    }
    Span value = kNoSpan;
    size_t keyEnd = i + 1;
    if (text.compare(i, 3, "://") == 0) {
      keyEnd = i + 3;
      value = UrlPassword(text, keyEnd);
    } else if (MatchesNoCase(text, i, "authorization:")) {
      keyEnd = i + 14;
      value = AuthorizationValue(text, keyEnd);
    } else if (MatchesNoCase(text, i, "identified")) {
      keyEnd = i + 10;
      value = IdentifiedValue(text, keyEnd);
    } else if (text[i] == '-') {
      value = ShortPasswordOption(text, i, line);
    } else {
      for (std::string_view key : kKeys) {
        if (MatchesNoCase(text, i, key)) {
          keyEnd = i + key.size();
          value = KeyedValue(text, i, keyEnd, line);
          // A name without a value is passed whole: "passpass…" is looked at once.
          while (value.start == std::string_view::npos && keyEnd < text.size() &&
                 IsWordChar(text[keyEnd])) {
            ++keyEnd;
          }
          break;
        }
      }
    }
    if (value.start == std::string_view::npos) {
      i = keyEnd;
      continue;
    }
    const std::string_view v = std::string_view(text).substr(value.start, value.end - value.start);
    // MySQL's "(using password: YES)" says whether one was given, not which.
    if (!v.empty() && v != "YES" && v != "NO" && v != kSecretMask) {
      out.append(text, copied, value.start - copied);
      out += kSecretMask;
      copied = value.end;
    }
    i = std::max(keyEnd, value.end);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

// ---- what a person calls a weak password ----

// Digits and symbols read as the letters they stand for ("P@ssw0rd"), and
// every letter in lower case: the spellings a person takes for one word.
char Folded(char c) {
  switch (c) {
    case '@':
    case '4':
      return 'a';
    case '0':
      return 'o';
    case '1':
    case '!':
    case '|':
    case 'l':
      return 'i';
    case '3':
      return 'e';
    case '5':
    case '$':
      return 's';
    case '7':
    case '+':
      return 't';
    default:
      return Lower(c);
  }
}

std::string FoldedText(std::string_view s) {
  std::string out;
  for (char c : s) out += Folded(c);
  return out;
}

// The words the guessers try first, and the names this installation's own
// passwords are made of.
constexpr std::array<std::string_view, 40> kCommonWords{"password",
                                                        "passwort",
                                                        "passwd",
                                                        "admin",
                                                        "administrator",
                                                        "root",
                                                        "mysql",
                                                        "mariadb",
                                                        "quorix",
                                                        "qwerty",
                                                        "qwertz",
                                                        "azerty",
                                                        "qwertyuiop",
                                                        "asdfghjkl",
                                                        "zxcvbnm",
                                                        "letmein",
                                                        "welcome",
                                                        "monkey",
                                                        "dragon",
                                                        "master",
                                                        "login",
                                                        "secret",
                                                        "iloveyou",
                                                        "sunshine",
                                                        "princess",
                                                        "football",
                                                        "baseball",
                                                        "shadow",
                                                        "superman",
                                                        "trustno",
                                                        "changeme",
                                                        "default",
                                                        "database",
                                                        "apache",
                                                        "localhost",
                                                        "computer",
                                                        "internet",
                                                        "abcdefgh",
                                                        "\xE5\xAF\x86\xE7\xA0\x81",
                                                        "\xE5\xAF\x86\xE7\xA2\xBC"};

constexpr size_t kLongestCommonWord = 13;

bool IsLetterLike(char c) {
  const Kind k = KindOf(c);
  return k == Kind::kLower || k == Kind::kUpper;
}

// A common word with nothing but digits and symbols around it ("Password2024!",
// "P@ssw0rd", "#admin#").
bool IsCommonWordWithDecoration(std::string_view s) {
  size_t first = 0, last = s.size();
  while (first < last && !IsLetterLike(s[first])) ++first;
  while (last > first && !IsLetterLike(s[last - 1])) --last;
  // The decoration may itself spell a letter ("p@ss" starts with a letter, "4dmin" does not).
  for (size_t from = 0; from <= first; ++from) {
    for (size_t to = last; to <= s.size() && to - from <= kLongestCommonWord; ++to) {
      const std::string core = FoldedText(s.substr(from, to - from));
      for (std::string_view word : kCommonWords) {
        if (core == FoldedText(word)) return true;
      }
    }
  }
  return false;
}

// The same unit over and over ("adminadmin", "密码密码密码", "aaaaaaaa").
bool IsRepeated(std::string_view s) {
  for (size_t unit = 1; unit <= s.size() / 2; ++unit) {
    if (s.size() % unit != 0) continue;
    bool same = true;
    for (size_t k = unit; k < s.size() && same; ++k) same = s[k] == s[k - unit];
    if (same) return true;
  }
  return false;
}

// Each byte one above the last, or one below ("abcdefgh", "87654321").
bool IsRun(std::string_view s) {
  bool up = true, down = true;
  for (size_t k = 1; k < s.size(); ++k) {
    up = up && s[k] == s[k - 1] + 1;
    down = down && s[k] == s[k - 1] - 1;
  }
  return up || down;
}

bool AllDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ---- the pieces masked wherever they stand ----

// Base64 turns each 3 bytes into 4 characters, each character taking 6 bits.
// The first character of Base64("account:value") whose bits all come from
// the value: the ones before it hold bits of the account or the colon, which
// anyone reading the report knows.
size_t FirstValueOnlyCharacter(size_t prefixBytes) {
  return (prefixBytes * 8 + 5) / 6;
}

// The pieces of a form masked wherever they stand: every kSecretPiece-long
// window of it from `from` on that is no ordinary text.
void AddPieces(std::string_view form, size_t from, std::unordered_set<uint64_t>& pieces) {
  for (size_t at = from; at + kSecretPiece <= form.size(); ++at) {
    if (!ReadsAsText(form.substr(at, kSecretPiece))) pieces.insert(PieceAt(form, at));
  }
}

}  // namespace

bool IsWeakSecret(const std::string& secret) {
  if (secret.size() < kSecretPiece) return true;
  return AllDigits(secret) || IsRepeated(secret) || IsRun(secret) ||
         IsCommonWordWithDecoration(secret);
}

bool ReadsAsOrdinaryText(std::string_view piece) {
  return ReadsAsText(piece);
}

std::vector<std::string> SecretForms(const KnownSecret& secret) {
  const std::string& s = secret.value;
  std::vector<std::string> forms{s, BlanksAsPlus(s)};
  for (bool upper : {true, false}) {
    for (bool plus : {false, true}) {
      for (UrlKeeps keeps : {UrlKeeps::kTilde, UrlKeeps::kNothing, UrlKeeps::kStar}) {
        const std::string once = UrlEncoded(s, upper, plus, keeps);
        forms.push_back(once);
        // Encoded twice: a value passed on inside another address.
        forms.push_back(UrlEncoded(once, upper, false));
      }
    }
  }
  for (std::string_view apostrophe : {"&#039;", "&#39;", "&#x27;", "&apos;", ""}) {
    forms.push_back(HtmlEscaped(s, apostrophe));
  }
  for (std::string form :
       {SqlEscaped(s, false), SqlEscaped(s, true), JsonEscaped(s, false, false),
        JsonEscaped(s, true, false), JsonEscaped(s, true, true), ApacheLogEscaped(s), Base64(s)}) {
    forms.push_back(std::move(form));
  }
  if (!secret.account.empty()) forms.push_back(Base64(secret.account + ":" + s));
  std::sort(forms.begin(), forms.end());
  forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
  return forms;
}

SecretMasker::SecretMasker(const std::vector<KnownSecret>& known) {
  for (const KnownSecret& secret : known) {
    if (secret.value.empty()) continue;
    const bool weak = IsWeakSecret(secret.value);
    const std::string withAccount =
        secret.account.empty() ? std::string() : Base64(secret.account + ":" + secret.value);
    for (const std::string& form : SecretForms(secret)) {
      longest_ = std::max(longest_, form.size());
      // Whole, a form is no ordinary text once it is this long.
      if (form.size() >= (weak ? kWholeFormMinimum : kSecretPiece)) wholeForms_.push_back(form);
      if (weak) continue;
      if (form == withAccount) {
        // Only the pieces made of the value alone: a piece that begins in the
        // account's characters would let whoever chooses the names the logs
        // carry try one unknown character at a time and see it masked.
        const size_t from = FirstValueOnlyCharacter(secret.account.size() + 1);
        AddPieces(std::string_view(form).substr(0, form.find('=')), from, pieces_);
      } else {
        AddPieces(form, 0, pieces_);
      }
    }
  }
  // Longest first: a form that holds another is masked whole.
  std::sort(wholeForms_.begin(), wholeForms_.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  wholeForms_.erase(std::unique(wholeForms_.begin(), wholeForms_.end()), wholeForms_.end());
}

std::string SecretMasker::MaskPieces(const std::string& text) const {
  if (pieces_.empty() || text.size() < kSecretPiece) return text;
  std::string out;
  size_t copied = 0;
  size_t runStart = std::string::npos, runEnd = 0;
  auto flush = [&] {
    out.append(text, copied, runStart - copied);
    out += kSecretMask;
    copied = runEnd;
  };
  for (size_t at = 0; at + kSecretPiece <= text.size(); ++at) {
    if (!pieces_.count(PieceAt(text, at))) continue;
    // Overlapping or touching pieces make one run, masked once.
    if (runStart != std::string::npos && at > runEnd) flush();
    if (runStart == std::string::npos || at > runEnd) runStart = at;
    runEnd = at + kSecretPiece;
  }
  if (runStart == std::string::npos) return text;
  flush();
  out.append(text, copied, std::string::npos);
  return out;
}

std::string SecretMasker::MaskWholeForms(std::string text) const {
  for (const std::string& form : wholeForms_) {
    size_t at = 0;
    while ((at = text.find(form, at)) != std::string::npos) {
      text.replace(at, form.size(), kSecretMask);
      at += kMaskLength;
    }
  }
  return text;
}

std::string SecretMasker::MaskKnown(std::string text) const {
  // A secret that holds '*' can meet a mask and form a piece again; each
  // round that changes the text shortens it or puts more '*' in it, so this
  // ends, and in practice after one round.
  for (int round = 0; round < 64; ++round) {
    std::string again = MaskPieces(MaskWholeForms(text));
    if (again == text) break;
    text = std::move(again);
  }
  return text;
}

std::string SecretMasker::Mask(const std::string& text) const {
  // The masks the patterns put in can meet a secret's '*' as well.
  return MaskKnown(MaskKeyedValues(MaskHashes(MaskKnown(text))));
}

std::string MaskSecrets(const std::string& text, const std::vector<KnownSecret>& known) {
  return SecretMasker(known).Mask(text);
}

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

}  // namespace qx
