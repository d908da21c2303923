/*
 * Splits a command line into arguments in one scan and builds one back from arguments. SplitImpl
 * does the scan and notes whether a quote was left open; SplitCommandLine and HasUnbalancedQuote
 * each return one half of its result, so the two cannot disagree. JoinCommandLine quotes the
 * program by the simpler first-token rule and passes the rest through QuoteArg, whose backslash
 * doubling undoes the scan's halving.
 */
#include "platform/commandline.h"

namespace qx {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

struct Split {
  std::vector<std::string> argv;
  bool unbalanced = false;
};

Split SplitImpl(const std::string& s) {
  Split r;
  const size_t n = s.size();
  if (n == 0) return r;
  size_t i = 0;

  // The program name: no escapes; a leading quote runs to the next quote.
  std::string prog;
  if (s[0] == '"') {
    size_t close = s.find('"', 1);
    if (close == std::string::npos) {
      prog = s.substr(1);
      r.unbalanced = true;
      i = n;
    } else {
      prog = s.substr(1, close - 1);
      i = close + 1;
    }
  } else {
    while (i < n && !IsBlank(s[i])) ++i;
    prog = s.substr(0, i);
  }
  r.argv.push_back(std::move(prog));

  while (i < n && IsBlank(s[i])) ++i;
  if (i >= n) return r;

  // The arguments. qcount 1 means inside quotes; a run of quotes after an
  // unescaped one counts on, every third emitting a literal quote.
  std::string cur;
  bool have = true;  // a token started at i
  int qcount = 0;
  size_t bcount = 0;
  while (i < n) {
    char c = s[i];
    if (IsBlank(c) && qcount == 0) {
      r.argv.push_back(std::move(cur));
      cur.clear();
      have = false;
      while (i < n && IsBlank(s[i])) ++i;
      if (i < n) have = true;
      bcount = 0;
      continue;
    }
    if (c == '\\') {
      cur += c;
      ++bcount;
      ++i;
      continue;
    }
    if (c == '"') {
      if (bcount % 2 == 0) {
        // The backslashes are already in cur, so half are taken off again: four before a quote
        // leave two, and the quote delimits.
        cur.resize(cur.size() - bcount / 2);
        ++qcount;
      } else {
        // With three backslashes, 3 / 2 + 1 = 2 are dropped, leaving one and a literal quote.
        cur.resize(cur.size() - bcount / 2 - 1);
        cur += '"';
      }
      ++i;
      bcount = 0;
      while (i < n && s[i] == '"') {
        if (++qcount == 3) {
          cur += '"';
          qcount = 0;
        }
        ++i;
      }
      // A count of two is a part opened and closed, so blanks separate again; "" alone thus gives
      // an empty argument.
      if (qcount == 2) qcount = 0;
      continue;
    }
    cur += c;
    bcount = 0;
    ++i;
  }
  // Blanks at the end leave have false, so they add no empty argument.
  if (have) r.argv.push_back(std::move(cur));
  if (qcount == 1) r.unbalanced = true;
  return r;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  return SplitImpl(commandLine).argv;
}

bool HasUnbalancedQuote(const std::string& commandLine) {
  return SplitImpl(commandLine).unbalanced;
}

std::string QuoteArg(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Two backslashes before a quote become five: four that the split halves to two, and one
      // that escapes the quote.
      q.append(backslashes * 2 + 1, '\\');
    } else {
      q.append(backslashes, '\\');
    }
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, '\\');
  q += '"';
  return q;
}

std::string JoinCommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (size_t k = 0; k < argv.size(); ++k) {
    if (k == 0) {
      const std::string& p = argv[0];
      line += (p.empty() || p.find_first_of(" \t") != std::string::npos) ? "\"" + p + "\"" : p;
    } else {
      line += ' ';
      line += QuoteArg(argv[k]);
    }
  }
  return line;
}

}  // namespace qx
