#pragma once
// How a database server wants a password changed. Servers before MySQL 5.7.6
// and MariaDB 10.2 take an UPDATE of mysql.user with PASSWORD(); newer ones
// refuse it (the column is gone, PASSWORD() is gone, or mysql.user is a view)
// and take ALTER USER for each account row.
#include <string>
#include <utility>
#include <vector>

namespace qx {

enum class PasswordDialect { Unknown, Old, New };

// From the server's version text ("mysqld  Ver 5.6.21 for Win64 ...",
// "mysqld  Ver 10.11.6-MariaDB ..."); Unknown when it names no version.
PasswordDialect DialectForVersion(const std::string& versionText);

// The client's connection character set for that server: utf8mb4, or utf8 for
// servers that predate it (MySQL before 5.5.3, MariaDB before 5.5). Without
// one the client takes the system's (gbk on a Simplified Chinese Windows),
// where a backslash can be the second byte of a character.
std::string ClientCharacterSet(const std::string& versionText);

// A SQL string literal, quotes included: "'" doubled and "\" escaped, which
// keeps the literal closed whether or not the server treats "\" as an escape;
// its value is the text only in a session that does (RunMySqlClient's do).
std::string SqlStringLiteral(const std::string& text);

// UPDATE mysql.user SET password=PASSWORD('<new>') WHERE user='<user>';
std::string OldPasswordStatement(const std::string& user, const std::string& password);
// ALTER USER '<user>'@'<host>' IDENTIFIED BY '<new>';
std::string AlterUserStatement(const std::string& user, const std::string& host,
                               const std::string& password);
// The accounts the running server knows. Not the rows of mysql.user: a server
// ignores some of them (host names under skip-name-resolve), and ALTER USER
// refuses those.
std::string AccountRowsQuery();
// The 'user'@'host' lines of that query (batch escapes undone) that are root
// or quorix, root first, as (user, host).
std::vector<std::pair<std::string, std::string>> ParseAccountRows(
    const std::vector<std::string>& lines);
// A line of that query's output, whatever the account.
bool IsAccountRow(const std::string& line);

}  // namespace qx
