#pragma once
// The database password line of the product's PHP configuration file.
#include <optional>
#include <string>

namespace qx {

inline constexpr char kPasswordName[] = "$config->db->password";

// The password assigned on this line, if it holds an assignment: a PHP
// single-quoted string (with its \\ and \' escapes, as PhpPasswordLine writes
// it), or letters, digits and "_" between any two quotes followed by ";".
std::optional<std::string> ParsePasswordLine(const std::string& line);

// Whether the line assigns the password ("$config->db->password" then "="),
// whether or not ParsePasswordLine can read what it assigns.
bool AssignsPassword(const std::string& line);

// What a line that assigns the password holds, read more widely than the
// password sync reads it: also a double-quoted string without "$" or a backslash
// ("Kx9#mQ2vL7pR"), which PHP takes as it stands. Nothing when neither reads
// it (a variable, a call, an escape): the password is then unknown.
std::optional<std::string> ReadAssignedPassword(const std::string& line);

// The text as a PHP single-quoted literal's content: "\" and "'" escaped.
std::string PhpSingleQuoted(const std::string& text);

// "$config->db->password    = '<password>';" ("=" is the 26th character).
std::string PhpPasswordLine(const std::string& password);

}  // namespace qx
