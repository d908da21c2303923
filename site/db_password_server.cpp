/*
 * Changes the two accounts' passwords through the command-line client and reports what the server
 * accepted. ChangeServerPassword picks between direct updates of mysql.user and ALTER USER, and
 * both routes fill a ServerPasswordChange through the same Session. Statements that change
 * something log in with the old password; Verify comes last and logs in with the new one, so the
 * result rests on a real login.
 */
#include "site/db_password_server.h"

#include <algorithm>

#include "base/trace.h"
#include "site/mysql_client.h"
#include "site/mysql_dialect.h"

namespace qx {

namespace {

const char* const kFlush = "flush privileges;";

struct Session {
  Runtime& rt;
  std::string oldPassword, newPassword;

  // Each call is a separate client run with its own login. Both passwords are masked whichever one
  // logs in, since the statements can carry the new one.
  CommandOutput Run(bool asNew, const std::string& statements,
                    const std::vector<std::string>& options = {}) {
    return RunMySqlClient(rt, asNew ? newPassword : oldPassword, statements + "\n",
                          {oldPassword, newPassword}, options);
  }
};

// Keeps the first error, so a later failure does not hide the one that came before it.
void NoteError(ServerPasswordChange& r, const std::string& line) {
  if (r.error.empty()) r.error = line;
}

void Verify(Session& s, ServerPasswordChange& r) {
  CommandOutput check = s.Run(true, kFlush);
  r.verified = !ClientFailed(check);
  if (!r.verified) r.checkError = ClientErrorLine(check);
}

// ALTER USER for every account row of root and quorix, in one client session so
// that changing root's own row cannot lock out the statements after it.
ServerPasswordChange ChangeWithAlterUser(Session& s) {
  ServerPasswordChange r;
  CommandOutput query = s.Run(false, AccountRowsQuery(), {"--batch", "--skip-column-names"});
  auto rows = ParseAccountRows(query.lines);
  // ClientFailed would be too strict here: a row such as 'root'@'error.lan' mentions "error" yet
  // is a valid answer, so lines that parse as accounts are exempt.
  bool queryFailed = query.exitCode != 0;
  for (const auto& line : query.lines)
    if (MentionsError(line) && !IsAccountRow(line)) queryFailed = true;
  if (queryFailed || rows.empty()) {
    r.error = queryFailed ? ClientErrorLine(query) : "mysql.user: no account root or quorix";
    r.unchanged = {"root", "quorix"};
    return r;
  }

  std::string statements;
  // The newline between statements lets the line number in a client error be turned back into a
  // row.
  for (const auto& [user, host] : rows)
    statements += (statements.empty() ? "" : "\n") + AlterUserStatement(user, host, s.newPassword);
  CommandOutput alter = s.Run(false, statements);
  size_t accepted = rows.size();
  if (ClientFailed(alter)) {
    const std::string line = ClientErrorLine(alter);
    NoteError(r, line);
    // Without --force the client stops at the failing statement and names its
    // line; statements before it have been carried out.
    const int failedAt = ClientErrorStatementLine(line);
    accepted = failedAt > 0 ? std::min(rows.size(), static_cast<size_t>(failedAt - 1)) : 0;
  }
  for (size_t i = 0; i < rows.size(); ++i)
    (i < accepted ? r.changed : r.unchanged).push_back(rows[i].first + "@" + rows[i].second);
  // Done even after a refusal, because root's own row may already have been changed.
  Verify(s, r);
  return r;
}

}  // namespace

ServerPasswordChange ChangeServerPassword(Runtime& rt, const std::string& oldPassword,
                                          const std::string& newPassword) {
  Session s{rt, oldPassword, newPassword};
  const PasswordDialect dialect = DialectForVersion(rt.records().mysql.Version);
  if (dialect == PasswordDialect::New) return ChangeWithAlterUser(s);

  ServerPasswordChange r;
  CommandOutput root = s.Run(false, OldPasswordStatement("root", newPassword));
  if (ClientFailed(root)) {
    const std::string line = ClientErrorLine(root);
    // Falls back only when the version is unknown and the server was reached: a login failure
    // would stop ALTER USER just the same.
    if (dialect == PasswordDialect::Unknown && !IsLoginFailure(ClientErrorCode(line))) {
      TraceLog(rt, "  UPDATE mysql.user refused, using ALTER USER", kNoValue);
      return ChangeWithAlterUser(s);
    }
    r.error = line;
    r.unchanged = {"root", "quorix"};
    return r;
  }
  r.changed.push_back("root");

  // Still logs in with the old password: a direct update of the grant table takes effect only once
  // privileges are flushed.
  CommandOutput quorix = s.Run(false, OldPasswordStatement("quorix", newPassword));
  if (ClientFailed(quorix)) {
    NoteError(r, ClientErrorLine(quorix));
    r.unchanged.push_back("quorix");
  } else {
    r.changed.push_back("quorix");
  }

  // Runs even if quorix was refused, since root's updated row needs it before Verify can log in.
  CommandOutput flush = s.Run(false, kFlush);
  if (ClientFailed(flush)) NoteError(r, ClientErrorLine(flush));
  Verify(s, r);
  return r;
}

}  // namespace qx
