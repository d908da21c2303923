#pragma once
// The stand-in database's accounts (state\accounts.txt): one "user@host",
// a tab and the password in hexadecimal per line. Shared by mysql.exe and
// php.exe; the suite seeds the file.
#include <map>
#include <string>

namespace winsim {

using Accounts = std::map<std::string, std::string>;  // "user@host" -> password
Accounts LoadAccounts();
bool SaveAccounts(const Accounts& accounts);

}  // namespace winsim
