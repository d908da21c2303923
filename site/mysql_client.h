#pragma once
// The database client as the password change drives it: logged in as root with
// a password from a private option file, statements on standard input, so no
// password ever stands on a command line or in a trace.
#include <string>
#include <vector>

#include "base/command_runner.h"
#include "base/runtime.h"

namespace qx {

// An option-file value, quotes included, with the escapes the client's option
// reader undoes (\\ \" \' \n \r \t \b).
std::string OptionFileValue(const std::string& text);

// Runs the client as root on mysql.Port with `password`, feeding `statements`
// on standard input. The option file lives only while the command runs; it
// names the connection character set (ClientCharacterSet) and makes the session
// read backslashes as escapes, as SqlStringLiteral wants.
// Passwords in `hide` are masked in the trace, in every form they are sent in. Throws
// CommandStartError.
CommandOutput RunMySqlClient(Runtime& rt, const std::string& password,
                             const std::string& statements, const std::vector<std::string>& hide,
                             const std::vector<std::string>& extraOptions = {});

// Case-insensitive "error" anywhere in the line.
bool MentionsError(const std::string& line);
// A client command failed: a non-zero exit code or any line mentioning an error.
bool ClientFailed(const CommandOutput& out);
// The line to show for a failure: the first one mentioning an error, else the
// first non-empty one, else the exit code.
std::string ClientErrorLine(const CommandOutput& out);
// The server's error number in "ERROR 1045 (28000): ...", 0 when there is none.
int ClientErrorCode(const std::string& line);
// "ERROR nnnn (xxxxx) at line N: ...": N, or 0 when the line names none.
int ClientErrorStatementLine(const std::string& line);
// The client could not log in or reach the server at all.
bool IsLoginFailure(int errorCode);

}  // namespace qx
