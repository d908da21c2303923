/*
 * Turns what a failed server printed, and its exit code, into one line of advice. AdviceFor asks
 * MatchKnownCause for the first fitting row of the KnownCauses table; there Shows tests a line
 * against a sign, and MatchOf cuts the values out of that line with ValueIn. AdviceFor then looks
 * up the text by the row's key and formats the values into it. Nothing is kept between calls.
 */
#include "services/start_advice.h"

#include <string_view>

#include "base/format.h"
#include "base/text_cut.h"
#include "services/start_advice_table.h"

namespace qx {

namespace {

// A value quoted in advice: enough for a path or an option, never a whole line.
constexpr size_t kValueLimit = 160;

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where `word` (lower case) starts in `line`, ASCII case ignored, from `from` on.
size_t FindIgnoringCase(std::string_view line, std::string_view word, size_t from = 0) {
  if (word.size() > line.size()) return std::string_view::npos;
  for (size_t i = from; i + word.size() <= line.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && LowerAscii(line[i + k]) == word[k]) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

// Every non-empty word must occur in this one line, in whatever order. A sign without words shows
// nothing; otherwise it would match each line it is tried on.
bool Shows(std::string_view line, const CauseSign& sign) {
  bool any = false;
  for (std::string_view word : sign.words) {
    if (word.empty()) continue;
    if (FindIgnoringCase(line, word) == std::string_view::npos) return false;
    any = true;
  }
  return any;
}

// The text between two marks: with after "unknown option '" and before "'", the line "unknown
// option '--foo'" gives "--foo". An empty or absent end mark takes the rest of the line; an absent
// start mark gives an empty value.
std::string ValueIn(std::string_view line, const CauseValue& value) {
  size_t start = FindIgnoringCase(line, value.after);
  if (start == std::string_view::npos) return {};
  start += value.after.size();
  size_t end =
      value.before.empty() ? std::string_view::npos : FindIgnoringCase(line, value.before, start);
  std::string_view v =
      line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == ':' || v.back() == '\r'))
    v.remove_suffix(1);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  return CutForMessage(std::string(v), kValueLimit);
}

KnownCauseMatch MatchOf(const KnownCause& cause, std::string_view line, const CauseSign* sign) {
  KnownCauseMatch match{std::string(cause.key), std::string(cause.fallback), {}, cause.repair};
  if (!sign) return match;
  for (const CauseValue& value : sign->values) {
    // An empty start mark ends the list. A value that is merely not found is still pushed as
    // empty, so later ones keep their place in the text.
    if (value.after.empty()) break;
    match.values.push_back(ValueIn(line, value));
  }
  return match;
}

}  // namespace

std::optional<KnownCauseMatch> MatchKnownCause(Server server, const std::vector<std::string>& lines,
                                               std::optional<int> exitCode) {
  // Rows are the outer loop, so table order outranks line order: an earlier row shown by the last
  // line beats a later row shown by the first.
  for (const KnownCause& cause : KnownCauses()) {
    if (cause.server != server) continue;
    for (const auto& line : lines) {
      for (const CauseSign& sign : cause.signs) {
        if (Shows(line, sign)) return MatchOf(cause, line, &sign);
      }
    }
    // The exit code is tried once no line shows this row, yet before the signs of the rows after
    // it.
    if (!exitCode || *exitCode == 0) continue;
    for (int code : cause.exitCodes) {
      if (code != 0 && code == *exitCode) return MatchOf(cause, {}, nullptr);
    }
  }
  return std::nullopt;
}

std::string AdviceFor(const Setup& rt, Server server, const std::vector<std::string>& lines,
                      std::optional<int> exitCode) {
  const std::optional<KnownCauseMatch> match = MatchKnownCause(server, lines, exitCode);
  if (!match) return {};
  const std::string text = Lang(rt, match->key, match->fallback);
  // Texts name at most two values; a translation that names fewer or more
  // gets text back from the formatter, never garbage.
  const std::string first = match->values.size() > 0 ? match->values[0] : std::string();
  const std::string second = match->values.size() > 1 ? match->values[1] : std::string();
  return Format(text, {first, second});
}

}  // namespace qx
