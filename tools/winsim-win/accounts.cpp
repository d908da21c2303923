/*
 * Keeps a map of accounts and passwords in a text file in the state folder. Passwords are written
 * as lowercase hexadecimal, so a tab or line break in one cannot upset the line format. Saving
 * writes the whole map, so callers load it, change it and save it back.
 */
#include "accounts.h"

#include "winsim_win.h"

namespace winsim {

namespace {
const char kHex[] = "0123456789abcdef";
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

Accounts LoadAccounts() {
  Accounts out;
  std::string text;
  // A file that cannot be read gives an empty map, not an error.
  if (!ReadFileText(StateDir() + "\\accounts.txt", text)) return out;
  for (const auto& line : Lines(text)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string password;
    // Two digits make one byte: "61" gives 6 * 16 + 1 = 97, the letter a.
    for (size_t i = tab + 1; i + 1 < line.size(); i += 2)
      password += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
    out[line.substr(0, tab)] = password;
  }
  return out;
}

bool SaveAccounts(const Accounts& accounts) {
  std::string text;
  for (const auto& [account, password] : accounts) {
    text += account + "\t";
    for (unsigned char c : password) {
      text += kHex[c >> 4];
      text += kHex[c & 15];
    }
    text += "\r\n";
  }
  const std::string path = StateDir() + "\\accounts.txt";
  const std::string temp = path + ".new";
  // The rename happens only after a complete write, so a failed write leaves the previous file in
  // place.
  return WriteFileText(temp, text) &&
         MoveFileExW(Widen(temp).c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace winsim
