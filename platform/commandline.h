#pragma once
// Command lines follow the Windows rules on every platform, so one command
// line means the same argument vector everywhere.
#include <string>
#include <vector>

namespace qx {

// Splits as CommandLineToArgvW does. The first token (the program) ends at the
// first space or tab unless it starts with a quote, in which case it runs to the
// next quote with no escaping at all. Later arguments use the backslash rules:
// 2n backslashes before a quote give n backslashes and the quote delimits,
// 2n+1 give n backslashes and a literal quote; "" inside quotes gives a literal
// quote and leaves the quoted part. An unterminated quote runs to the end, as
// Windows does; an empty text gives no tokens.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// True when the text ends inside a quoted part (the program's or an argument's).
// Windows accepts this silently, and so do the process runners.
bool HasUnbalancedQuote(const std::string& commandLine);

// Quotes one argument so that SplitCommandLine gives it back unchanged: left as
// it is when it is non-empty and holds no space, tab, newline, vertical tab or
// quote; otherwise wrapped in quotes, with the backslashes that precede a quote
// or the closing quote doubled and every quote escaped.
std::string QuoteArg(const std::string& arg);

// A whole command line: the program quoted by the first-token rule (it cannot
// hold a quote), then each argument through QuoteArg.
std::string JoinCommandLine(const std::vector<std::string>& argv);

}  // namespace qx
