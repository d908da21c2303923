// The access password file on the Windows file system: rebuilt by
// ApplyApacheAuth, it keeps the access list it had (an administrator may have
// narrowed it to the server's account) instead of taking the folder's.
// Runs itself as htpasswd.exe ("-i FILE ACCOUNT", the password on standard
// input), so the check needs nothing but this one executable and Wine or Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// after windows.h, which defines what it needs
#include <sddl.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/runtime.h"
#include "base/ui.h"
#include "platform/files.h"
#include "platform/real_platform.h"
#include "platform/wide_win.h"
#include "site/auth.h"

using namespace qx;

namespace {

// Check updates both counters. main prints them and returns 1 as soon as one check has failed.
int g_passed = 0, g_failed = 0;

// Counts a failure and carries on, so one run reports every failed check it reaches. what is
// printed only on failure, which is why callers put the observed values into it.
void Check(bool ok, const std::string& what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

// Lets the code under test run with nobody at the screen: questions are answered with no, input
// boxes return no value, and message text collects in panel. The test adds panel to its failure
// text, so an error reported only through the UI still shows up.
class RecordingUi : public Ui {
 public:
  void AppendToMessager(const std::string& text) override { panel += text; }
  bool Confirm(const std::string&) override { return false; }
  void ShowMessage(const std::string& text) override { panel += text; }
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&,
                                      bool) override {
    return std::nullopt;
  }
  void RefreshAuthPanel() override {}
  std::string panel;
};

// htpasswd -i FILE ACCOUNT: adds "ACCOUNT:{FAKE}PASSWORD" to an existing FILE.
int FakeHtpasswd(const std::vector<std::string>& args) {
  std::string password;
  char buf[4096];
  DWORD got = 0;
  // Reads until the writer closes its end of the pipe. Nothing is trimmed, so a line break sent
  // after the password would end up in the entry and fail the exact comparisons in the test.
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) password.append(buf, got);
  std::string content;
  try {
    // Only the success of this read matters: a missing file throws FileError and gives exit code
    // 1.
    content = ReadFileBytes(args[2]);
  } catch (const FileError&) {
    std::fprintf(stderr, "htpasswd: cannot modify file %s; use '-c' to create it\n",
                 args[2].c_str());
    return 1;
  }
  // OPEN_EXISTING never creates the file, so its access list is the one the caller gave it.
  // FILE_APPEND_DATA without general write access puts the line after whatever is already there.
  HANDLE h = CreateFileW(Widen(args[2]).c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  const std::string line = args[3] + ":{FAKE}" + password + "\n";
  DWORD put = 0;
  const bool ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
  CloseHandle(h);
  return ok && put == line.size() ? 0 : 1;
}

// The file's access list in SDDL form, "" when it cannot be read.
std::string DaclText(const std::string& path) {
  DWORD need = 0;
  // Called with no buffer, this fails but stores the needed size in need. A size still at 0 means
  // the descriptor could not be queried at all.
  GetFileSecurityW(Widen(path).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  if (need == 0) return "";
  std::vector<char> sd(need);
  if (!GetFileSecurityW(Widen(path).c_str(), DACL_SECURITY_INFORMATION, sd.data(), need, &need))
    return "";
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          sd.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return "";
  std::string out = Narrow(text);
  // The conversion allocated text, and the caller has to release it with LocalFree.
  LocalFree(text);
  return out;
}

// The string SID of the account running this process, or an empty string on failure. The test puts
// it into an SDDL entry to keep its own full control of the password file.
std::wstring CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  DWORD need = 0;
  // The first call only asks for the size; the second, below, fills the buffer.
  GetTokenInformation(token, TokenUser, nullptr, 0, &need);
  std::vector<char> buf(need ? need : 1);
  const bool ok = need && GetTokenInformation(token, TokenUser, buf.data(), need, &need);
  CloseHandle(token);
  LPWSTR text = nullptr;
  // User.Sid points into buf, so it has to be turned into text while buf is alive.
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text))
    return L"";
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

// Replaces only the access list; owner and group stay, because DACL_SECURITY_INFORMATION is the
// only part named. Returns false when sddl does not parse or the file refuses the change.
bool SetDacl(const std::string& path, const std::wstring& sddl) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd,
                                                            nullptr))
    return false;
  const bool ok = SetFileSecurityW(Widen(path).c_str(), DACL_SECURITY_INFORMATION, sd) != 0;
  LocalFree(sd);
  return ok;
}

// self is the path of this executable. ApplyApacheAuth runs twice on a scratch folder: first over
// a password file with a narrowed access list, then with a read-only staging file in the way.
void PasswordFileKeepsItsAccessList(const std::string& self) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  // GetTempPathW returns a path ending in a backslash. dir and the folder settings below keep that
  // ending, so names are simply appended.
  const std::string dir = Narrow(tmp) + "qx_wine_site\\";
  for (const char* d : {"", "auth", "res", "adminer", "htdocs", "quorix", "quorix\\www"})
    MakeDirs(dir + d);
  for (const char* t : {"adminer", "htdocs", "default"})
    WriteFileAtomic(dir + "res\\" + t + ".qxaccess", "%AUTH_CONFIG%\r\n");

  RealPlatform platform;
  RecordingUi ui;
  Runtime rt(platform, ui);
  rt.records().os.Location = dir;
  rt.records().os.RunnerLocation = dir;
  // The child process started through this path enters main again, which sends the -i form to
  // FakeHtpasswd.
  rt.records().apache.HtpasswdExe = self;
  rt.records().apache.AuthFile = dir + "auth\\.htaccess";
  rt.records().apache.AccessFileDir = dir + "res\\";
  rt.records().apache.AdminerDir = dir + "adminer\\";
  rt.records().apache.HtdocsDir = dir + "htdocs\\";
  rt.records().product.Id = "quorix";
  rt.records().product.ProductDir = dir + "quorix\\";
  rt.records().userConfig.EnableApacheAuth = true;
  rt.records().userConfig.ApacheAuthAccount = "quorix";
  rt.records().userConfig.ApacheAuthPassword = "s3cret";

  // Full control for the system and us, reading for the local service
  // account: nothing a new file in the folder would inherit.
  WriteFileAtomic(rt.records().apache.AuthFile, "quorix:old\n");
  // The P flag shuts out inherited entries, so an entry taken from the folder would show as a
  // difference in the comparison below.
  Check(SetDacl(rt.records().apache.AuthFile,
                L"D:P(A;;FA;;;SY)(A;;FA;;;" + CurrentUserSid() + L")(A;;FR;;;LS)"),
        "access list set");
  // The text read back is the reference, not the literal above, since Windows may spell the same
  // list differently, for example with an alias in place of a SID.
  const std::string before = DaclText(rt.records().apache.AuthFile);
  Check(!before.empty(), "access list read: " + before);

  try {
    ApplyApacheAuth(rt);
  } catch (const std::exception& e) {
    Check(false, std::string("ApplyApacheAuth: ") + e.what());
  }
  // The fake only appends, so an exact match also proves that the old entry was dropped before it
  // ran.
  Check(ReadFileBytes(rt.records().apache.AuthFile) == "quorix:{FAKE}s3cret\n",
        "new entry: " + ReadFileBytes(rt.records().apache.AuthFile) + ui.panel);
  const std::string after = DaclText(rt.records().apache.AuthFile);
  Check(after == before, "access list kept: before " + before + ", after " + after);
  Check(!FileExists(rt.records().apache.AuthFile + ".qxnew"), "no staging file left");

  // A read-only leftover of an interrupted run (Windows will not delete it)
  // does not block the next change.
  const std::string stale = rt.records().apache.AuthFile + ".qxnew";
  // Were this leftover reused as the staging file, its line would stand before the new entry and
  // break the comparison.
  WriteFileAtomic(stale, "intruder:stale\n");
  SetFileAttributesW(Widen(stale).c_str(), FILE_ATTRIBUTE_READONLY);
  // A second password tells this run's result from the first one's.
  rt.records().userConfig.ApacheAuthPassword = "next";
  try {
    ApplyApacheAuth(rt);
    Check(ReadFileBytes(rt.records().apache.AuthFile) == "quorix:{FAKE}next\n",
          "changed past a leftover");
  } catch (const std::exception& e) {
    Check(false, std::string("stale leftover: ") + e.what());
  }
  // Clears the read-only flag so that the removal below can work. If the file is already gone, the
  // call fails harmlessly.
  SetFileAttributesW(Widen(stale).c_str(), FILE_ATTRIBUTE_NORMAL);

  // Removes the files with known names first, so whatever the listing of auth still finds is an
  // unexpected leftover and counts as a failure.
  for (const char* f : {"auth\\.htaccess", "auth\\.htaccess.qxnew", "res\\adminer.qxaccess",
                        "res\\htdocs.qxaccess", "res\\default.qxaccess", "adminer\\.qxaccess",
                        "htdocs\\.qxaccess", "quorix\\www\\.qxaccess"})
    RemoveFile(dir + f);
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW(Widen(dir + "auth\\*").c_str(), &fd);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = fd.cFileName;
      if (name != L"." && name != L"..") Check(false, "left in auth: " + Narrow(name));
    } while (FindNextFileW(find, &fd));
    FindClose(find);
  }
}

}  // namespace

// Plays two roles: with exactly "-i FILE ACCOUNT" it is the fake htpasswd, otherwise it runs the
// test. The count of 4 includes the program name.
int main() {
  int argc = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Narrow(wargv[i]));
  // The array and its strings are one allocation, so a single LocalFree releases them all.
  LocalFree(wargv);
  if (args.size() == 4 && args[1] == "-i") return FakeHtpasswd(args);

  // Unbuffered output keeps the lines already printed if the process dies midway.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  RealPlatform platform;
  try {
    std::printf("-- %s\n", "PasswordFileKeepsItsAccessList");
    PasswordFileKeepsItsAccessList(platform.ProgramPath());
  } catch (const std::exception& e) {
    Check(false, std::string("unexpected error: ") + e.what());
  }
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
