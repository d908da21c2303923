// Runs itself as the child program in the process tests ("--child ..."), so
// the suite needs nothing but this one executable and Wine or Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/command_runner.h"
#include "base/log_tail.h"
#include "base/runtime.h"
#include "platform/commandline.h"
#include "platform/console.h"
#include "platform/elevation.h"
#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/local_channel.h"
#include "platform/port_owner.h"
#include "platform/process.h"
#include "platform/real_platform.h"
#include "platform/service_state.h"
#include "platform/wide_win.h"

using namespace qx;

namespace {

int g_passed = 0, g_failed = 0;
std::string g_failures;

void Check(bool ok, const std::string& what) {
  if (ok) {
    ++g_passed;
  } else {
    ++g_failed;
    std::printf("FAILED: %s\n", what.c_str());
    g_failures += "FAILED: " + what + "\n";
  }
}

std::string Show(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& a : v) s += "[" + a + "]";
  return s;
}

// Windows' own splitter, the reference for ours.
std::vector<std::string> WindowsSplit(const std::string& line) {
  int n = 0;
  LPWSTR* w = CommandLineToArgvW(Widen(line).c_str(), &n);
  std::vector<std::string> v;
  for (int i = 0; w && i < n; ++i) v.push_back(Narrow(w[i]));
  LocalFree(w);
  return v;
}

void WriteOut(HANDLE h, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    DWORD put = 0;
    if (!WriteFile(h, s.data() + done, static_cast<DWORD>(s.size() - done), &put, nullptr)) return;
    done += put;
  }
}

int Child(const std::vector<std::string>& args) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  const std::string& mode = args[2];
  if (mode == "echo-args") {
    std::vector<std::string> all = WindowsSplit(Narrow(GetCommandLineW()));
    WriteOut(out, Show(std::vector<std::string>(all.begin() + 3, all.end())));
  } else if (mode == "exit") {
    return std::atoi(args[3].c_str());
  } else if (mode == "big-stderr") {
    std::string block(1 << 20, 'e');
    size_t left = std::strtoul(args[3].c_str(), nullptr, 10);
    while (left > 0) {
      size_t n = std::min(left, block.size());
      WriteOut(err, block.substr(0, n));
      left -= n;
    }
    WriteOut(out, "done");
  } else if (mode == "cat") {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::string buf(65536, '\0');
    DWORD got = 0;
    while (ReadFile(in, buf.data(), static_cast<DWORD>(buf.size()), &got, nullptr) && got > 0)
      WriteOut(out, buf.substr(0, got));
  } else if (mode == "pwd") {
    wchar_t dir[MAX_PATH];
    DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
    WriteOut(out, Narrow(std::wstring(dir, n)));
  } else if (mode == "hang") {
    // A grandchild that holds the output open too, then no end: only ending
    // the whole tree ends the run. The grandchild's pid is the first line.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring cmd = Widen(QuoteArg(args[0]) + " --child sleep");
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
      return 1;
    WriteOut(out, std::to_string(pi.dwProcessId) + "\n");
    Sleep(INFINITE);
  } else if (mode == "sleep") {
    Sleep(INFINITE);
  } else if (mode == "launched") {
    // Says who it is and whether its output is a pipe, then stays, as a
    // folder window does.
    const DWORD type = out ? GetFileType(out) : FILE_TYPE_UNKNOWN;
    const std::string said = std::to_string(GetCurrentProcessId()) + " " +
                             (type == FILE_TYPE_PIPE ? "pipe" : "no-pipe") + "\n";
    FILE* f = _wfopen(Widen(args[3]).c_str(), L"wb");
    if (f) {
      std::fwrite(said.data(), 1, said.size(), f);
      std::fclose(f);
    }
    Sleep(30000);
  } else if (mode == "quiet-pause") {
    // Lets the runner's reading end (its output is read to the end) and lives
    // on a while, as a service started by the control panel does.
    CloseHandle(out);
    CloseHandle(err);
    CloseHandle(GetStdHandle(STD_INPUT_HANDLE));
    Sleep(3000);
  } else if (mode == "bytes") {
    WriteOut(out, std::string("a\0b\xFF\r\n\xD6\xD0", 8));
    WriteOut(err, "err\n");
  }
  return 0;
}

const std::vector<std::string> kAwkward = {
    "",
    " ",
    "a b",
    "tab\there",
    "\"",
    "\"\"",
    "say \"hi\"",
    "\\",
    "trailing\\",
    "C:\\Program Files\\",
    "back\\\"q",
    "\\\\\"",
    "a\\\\b c",
    "  lead  trail ",
    "%PATH% & | < > ^",
    "\xE4\xB8\xAD\xE6\x96\x87 \xE8\xB7\xAF\xE5\xBE\x84",
};

void SplitterMatchesWindows() {
  const char* lines[] = {
      "sc query apacheqx",
      "a\tb  \t c  ",
      R"("C:\Program Files\x.exe" /k)",
      R"("a b"c d)",
      R"(C:\dir\"x" y)",
      R"("C:\dir\" y)",
      R"(p a\\\b d"e f"g h)",
      R"(p a\\\"b c d)",
      R"(p a\\\\"b c" d e)",
      R"(p "a\\")",
      R"(p a"b"" c d)",
      R"(p "" x)",
      R"(p """")",
      R"(p """""")",
      R"(p "a b)",
      R"(p \"" "x)",
      R"(cmd.exe /c ""C:\my dir\x.bat" arg")",
  };
  for (const char* l : lines)
    Check(SplitCommandLine(l) == WindowsSplit(l), std::string("split ") + l + ": ours " +
                                                      Show(SplitCommandLine(l)) + " windows " +
                                                      Show(WindowsSplit(l)));
  std::vector<std::string> all{"C:\\Program Files\\prog.exe"};
  for (const auto& a : kAwkward) {
    std::string line = "prog " + QuoteArg(a);
    Check(WindowsSplit(line) == std::vector<std::string>{"prog", a}, "round trip " + line);
    all.push_back(a);
  }
  Check(WindowsSplit(JoinCommandLine(all)) == all, "joined round trip");
}

void ProcessRunner(const std::string& self) {
  auto run = [&](const std::string& args, bool wait = true) {
    ProcessRequest req;
    req.commandLine = QuoteArg(self) + " --child " + args;
    req.wait = wait;
    return RunProcessNative(req);
  };
  std::string quoted;
  for (const auto& a : kAwkward) quoted += " " + QuoteArg(a);
  Check(run("echo-args" + quoted).out == Show(kAwkward), "arguments reach the child intact");

  Check(run("exit 3").exitCode == 3, "exit code 3");
  Check(run("exit 0", false).exitCode == 259, "no wait gives 259");

  ProcessResult r = run("bytes");
  Check(r.out == std::string("a\0b\xFF\r\n\xD6\xD0", 8) && r.err == "err\n",
        "bytes unchanged, streams apart");

  r = run("big-stderr 50000000");
  Check(r.err.size() == 50000000u && r.out == "done", "50 MB on stderr with stdout open");

  ProcessRequest cat;
  cat.commandLine = QuoteArg(self) + " --child cat";
  cat.wait = true;
  std::string text(4 << 20, 'x');
  for (size_t i = 0; i < text.size(); i += 97) text[i] = static_cast<char>('a' + i % 26);
  cat.stdinText = text;
  Check(RunProcessNative(cat).out == text, "stdin text delivered while output drains");
  cat.stdinText.reset();
  Check(RunProcessNative(cat).out.empty(), "stdin closed at once without text");

  // A capped run keeps both ends, cut between lines, and a line looked for
  // from the middle it leaves out.
  std::string lines;
  for (int i = 0; i < 100000; ++i) {
    if (i == 50000) lines += "Backuping database, successfully saved\r\n";
    lines += "line " + std::to_string(i) + "\r\n";
  }
  cat.stdinText = lines;
  cat.outputCap = {64 * 1024, 0, {"successfully saved"}};
  const ProcessResult capped = RunProcessNative(cat);
  const std::string& kept = capped.out;
  Check(capped.outGaps.size() == 2 && kept.size() <= 64 * 1024 + 40,  // and the kept line
        "a capped run is within its bound, two runs left out: " + std::to_string(kept.size()) +
            " bytes, " + std::to_string(capped.outGaps.size()) + " gaps");
  Check(kept.rfind("line 0\r\nline 1\r\n", 0) == 0, "a capped run keeps its beginning");
  Check(kept.size() >= 13 && kept.compare(kept.size() - 13, 13, "\nline 99999\r\n") == 0,
        "a capped run keeps its end, from a line's start");
  Check(kept.find("\nBackuping database, successfully saved\n") != std::string::npos,
        "a capped run keeps the line looked for");
  Check(kept.size() + capped.outLeftOut + 1 == lines.size(),
        "a capped run counts what it left out: " + std::to_string(capped.outLeftOut));
  cat.outputCap = {};

  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::string dir = Narrow(tmp);
  while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  ProcessRequest pwd;
  pwd.commandLine = QuoteArg(self) + " --child pwd";
  pwd.workDir = dir;
  pwd.wait = true;
  Check(RunProcessNative(pwd).out == dir, "working folder " + dir);

  // An unterminated quote runs to the end of the line, as Windows has it.
  Check(run("echo-args \"a  b").out == "[a  b]", "unterminated quote runs to the end");

  struct Bad {
    const char* line;
    int code;
  } bad[] = {{"qx_no_such_program_here.exe", ERROR_FILE_NOT_FOUND},
             {"", ERROR_FILE_NOT_FOUND},
             {"\"qx_no_such_program_here.exe", ERROR_FILE_NOT_FOUND}};
  for (const auto& b : bad) {
    ProcessRequest req;
    req.commandLine = b.line;
    try {
      RunProcessNative(req);
      Check(false, std::string("started: ") + b.line);
    } catch (const ProcessStartError& e) {
      Check(e.code() == b.code, std::string(b.line) + " -> " + e.what());
    }
  }

  ProcessRequest shell;
  shell.commandLine = "cmd.exe /c \"echo hello\"";
  shell.wait = true;
  Check(RunProcessNative(shell).out.find("hello") != std::string::npos, "cmd.exe /c");
}

// A child that never ends, with a grandchild holding its output: the bound
// ends both (the job object) and returns the output so far.
void HungChild(const std::string& self) {
  ProcessRequest req;
  req.commandLine = QuoteArg(self) + " --child hang";
  req.wait = true;
  req.timeoutMs = 2000;
  ULONGLONG t0 = GetTickCount64();
  ProcessResult r = RunProcessNative(req);
  Check(GetTickCount64() - t0 >= 1900, "ended no earlier than the bound");
  Check(r.timedOut && r.exitCode == kTimedOutExitCode, "marked as timed out");
  DWORD pid = std::strtoul(r.out.c_str(), nullptr, 10);
  Check(pid != 0, "output so far kept: " + r.out);
  HANDLE h = pid ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr;
  Check(!h || WaitForSingleObject(h, 5000) == WAIT_OBJECT_0, "grandchild ended with the tree");
  if (h) CloseHandle(h);

  req.wait = false;
  r = RunProcessNative(req);
  Check(r.timedOut, "bound without wait: the streams never end either");
}

// A detached start returns at once, gives the program no pipe of ours and
// leaves it running.
void Launch(const std::string& self) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::string file = Narrow(tmp) + "qx_launched_" + std::to_string(GetTickCount64()) + ".txt";
  ProcessRequest req;
  req.commandLine = QuoteArg(self) + " --child launched " + QuoteArg(file);
  req.detached = true;
  const ULONGLONG t0 = GetTickCount64();
  const ProcessResult r = RunProcessNative(req);
  Check(GetTickCount64() - t0 < 10000, "a launch returns at once");
  Check(r.exitCode == 259 && r.out.empty() && r.err.empty(), "a launch reads nothing");

  std::string said;
  for (ULONGLONG end = GetTickCount64() + 10000; GetTickCount64() < end; Sleep(20)) {
    said.clear();
    if (FILE* f = _wfopen(Widen(file).c_str(), L"rb")) {
      char buf[64];
      size_t n = std::fread(buf, 1, sizeof buf, f);
      std::fclose(f);
      said.assign(buf, n);
    }
    if (!said.empty() && said.back() == '\n') break;
  }
  const DWORD pid = std::strtoul(said.c_str(), nullptr, 10);
  Check(pid != 0, "the launched program ran: " + said);
  Check(said.find("no-pipe") != std::string::npos, "no pipe of ours: " + said);
  HANDLE h = pid ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid) : nullptr;
  Check(h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT, "it runs on after the launch");
  if (h) {
    TerminateProcess(h, 0);
    CloseHandle(h);
  }
  DeleteFileW(Widen(file).c_str());

  req.commandLine = "qx_no_such_program_here.exe";
  try {
    RunProcessNative(req);
    Check(false, "launched a missing program");
  } catch (const ProcessStartError& e) {
    Check(e.code() == ERROR_FILE_NOT_FOUND,
          std::string("launch of a missing program: ") + e.what());
  }
}

// The front-end lock on the Windows file system: one holder at a time, its
// text readable meanwhile (the locked byte lies far beyond it), rewritten in
// place, and not kept by a program started while it was held.
void FileLocks(const std::string& self) {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  const std::string dir = Narrow(tmp) + "qx_wine_lock";
  MakeDirs(dir);
  const std::string path = dir + "\\.qxlock";
  RemoveFile(path);
  FileLock first, second;
  Check(first.TryTake(path) == FileLock::Take::Taken, "lock: the first takes it");
  Check(second.TryTake(path) == FileLock::Take::HeldByOther, "lock: the second is refused");
  Check(first.Rewrite("123456 window\n") && first.Rewrite("42 qxctl\n"), "lock: text rewritten");
  std::string text;
  try {
    text = ReadFileBytes(path);
  } catch (const FileError& e) {
    text = e.what();
  }
  Check(text == "42 qxctl\n", "lock: the text is readable while held: " + text);

  ProcessRequest req;
  req.commandLine = QuoteArg(self) + " --child quiet-pause";
  req.wait = false;
  const ULONGLONG t0 = GetTickCount64();
  RunProcessNative(req);
  Check(GetTickCount64() - t0 < 2500, "lock: the started program lives on");
  first.Release();
  Check(second.TryTake(path) == FileLock::Take::Taken,
        "lock: free once released, though a program started meanwhile still runs");
  second.Release();
  FileLock missing;
  Check(missing.TryTake(dir + "\\no\\such\\.qxlock") == FileLock::Take::Failed,
        "lock: no folder is a failure");

  // A link in the lock's place is refused, and what it names left as it was.
  const std::string precious = dir + "\\precious";
  WriteFileAtomic(precious, "keep me\n");
  const std::string hard = dir + "\\hard.qxlock";
  RemoveFile(hard);
  Check(CreateHardLinkW(Widen(hard).c_str(), Widen(precious).c_str(), nullptr) != 0,
        "lock: a hard link made");
  FileLock linked;
  Check(linked.TryTake(hard) == FileLock::Take::Failed, "lock: a hard link is refused");
  // The symbolic link names a file of one link only: a lock that followed it
  // would find nothing else to refuse.
  const std::string single = dir + "\\single";
  WriteFileAtomic(single, "keep me too\n");
  const std::string symbolic = dir + "\\symbolic.qxlock";
  RemoveFile(symbolic);
  // Wine may answer success without making a link that reads as one.
  if (CreateSymbolicLinkW(Widen(symbolic).c_str(), Widen(single).c_str(), 0) != 0 &&
      GetFileAttributesW(Widen(symbolic).c_str()) != INVALID_FILE_ATTRIBUTES &&
      (GetFileAttributesW(Widen(symbolic).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    Check(linked.TryTake(symbolic) == FileLock::Take::Failed, "lock: a symbolic link is refused");
  }
  Check(ReadFileBytes(precious) == "keep me\n" && ReadFileBytes(single) == "keep me too\n",
        "lock: the linked files are untouched");
}

// The one-window channel's name carries the user and the session, and a
// client of a pipe learns which process serves it.
void LocalChannel() {
  const std::string name = UserChannelName("QuorixRunner-1");
  Check(name.rfind("QuorixRunner-1-S-1-", 0) == 0 && name.find_last_of('-') > 20,
        "channel name with the user's SID and the session: " + name);
  const std::wstring pipe = L"\\\\.\\pipe\\" + Widen(name);
  HANDLE server =
      CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  HANDLE client = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
  Check(server != INVALID_HANDLE_VALUE && client != INVALID_HANDLE_VALUE, "channel pipe opened");
  Check(ChannelServerProcessId(reinterpret_cast<intptr_t>(client)) ==
            static_cast<long>(GetCurrentProcessId()),
        "the pipe's server is this process");
  Check(ChannelServerProcessId(-1) == 0, "no pipe, no server");
  Check(ChannelClientIsThisUser(reinterpret_cast<intptr_t>(server)),
        "a client of this user is accepted");
  Check(!ChannelClientIsThisUser(-1), "no pipe, no client of ours");
  if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
  if (server != INVALID_HANDLE_VALUE) CloseHandle(server);

  // The window claims its name before it listens: a name someone holds is
  // refused; the listener's instances (made as QLocalServer makes them) join
  // the claimed one, and a client reaches them, never the claim's own.
  const std::string claimed = UserChannelName("QuorixRunner-claim");
  const std::wstring claimedPipe = L"\\\\.\\pipe\\" + Widen(claimed);
  ChannelNameClaim first, second;
  std::string why;
  Check(first.Claim(claimed, &why), "the name is claimed: " + why);
  Check(!second.Claim(claimed, &why), "a claimed name is refused: " + why);
  HANDLE listener = CreateNamedPipeW(claimedPipe.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, nullptr);
  Check(listener != INVALID_HANDLE_VALUE, "the listener's instance joins the claimed name");
  HANDLE caller = CreateFileW(claimedPipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  Check(caller != INVALID_HANDLE_VALUE, "a client reaches the listener");
  Check(ChannelClientIsThisUser(reinterpret_cast<intptr_t>(listener)),
        "the listener's client is this user");
  if (caller != INVALID_HANDLE_VALUE) CloseHandle(caller);
  if (listener != INVALID_HANDLE_VALUE) CloseHandle(listener);
  // Squatted first by someone else's pipe: no claim.
  const std::wstring squatted = L"\\\\.\\pipe\\" + Widen(UserChannelName("QuorixRunner-sq"));
  HANDLE squatter = CreateNamedPipeW(squatted.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                     PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
  ChannelNameClaim late;
  Check(!late.Claim(UserChannelName("QuorixRunner-sq"), &why), "a squatted name is refused");
  if (squatter != INVALID_HANDLE_VALUE) CloseHandle(squatter);
}

void CommandRunner(RealPlatform& platform) {
  SilentUi ui;
  Runtime rt(platform, ui);
  try {
    ExecuteCommand(rt, "qx_missing_tool.exe query");
    Check(false, "ExecuteCommand started a missing program");
  } catch (const CommandStartError& e) {
    Check(std::string(e.what()) == "Failed to execute qx_missing_tool.exe query : 2", e.what());
  }
}

// The owning process id of our IPv4 listener on the port in the system's
// table; 0 when the table does not know it or lists no such listener.
DWORD ListenerPid(int port) {
  DWORD size = 0;
  GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  std::vector<char> buf(size + 64 * sizeof(MIB_TCPROW_OWNER_PID));
  size = static_cast<DWORD>(buf.size());
  if (GetExtendedTcpTable(buf.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) !=
      NO_ERROR)
    return 0;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buf.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const auto& row = table->table[i];
    if (ntohs(static_cast<u_short>(row.dwLocalPort)) == port) return row.dwOwningPid;
  }
  return 0;
}

// A row filled with Windows' own byte-order macros reads as the port and
// owner it was filled with, whatever the port field's undefined high bits hold.
void ListenerRowFormatting() {
  MIB_TCPROW_OWNER_PID mib{};
  mib.dwLocalAddr = htonl(INADDR_LOOPBACK);
  mib.dwLocalPort = htons(8080) | 0xBEEF0000u;
  mib.dwOwningPid = 1234;
  TcpListenerRow row;
  std::memcpy(row.localAddr, &mib.dwLocalAddr, 4);
  row.localPort = mib.dwLocalPort;
  row.owningPid = mib.dwOwningPid;
  Check(ListensForLoopback(row, 8080) && !ListensForLoopback(row, 0x901F),
        "a synthetic row listens on 8080");
  const std::string owner = FormatPortOwner(row, "C:\\stack\\apache\\bin\\httpd.exe");
  Check(owner == "httpd.exe (pid 1234)", "a synthetic row's owner: " + owner);
  mib.dwLocalAddr = htonl(0xC0A80105);  // 192.168.1.5
  std::memcpy(row.localAddr, &mib.dwLocalAddr, 4);
  Check(!ListensForLoopback(row, 8080), "a LAN listener is not reached from loopback");
}

void Loopback(RealPlatform& platform) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 4) == 0;
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  Check(ok && platform.ProbeLoopbackPort(port) == PortProbe::kBusy, "probe sees our listener");
  std::string owner = platform.DescribePortOwner(port);
  // What the table itself says of our listener decides what the owner must
  // read: Windows names us; Wine's table carries no owner (pid 0), which must
  // come back as "cannot tell".
  const DWORD tablePid = ListenerPid(port);
  if (tablePid == 0) {
    Check(owner.empty(), "port owner without a pid in the table: " + owner);
  } else {
    Check(owner.find("(pid " + std::to_string(GetCurrentProcessId()) + ")") != std::string::npos &&
              owner.find("platform_wine_test.exe") == 0,
          "port owner: " + owner);
  }
  closesocket(s);
  Check(platform.ProbeLoopbackPort(port) == PortProbe::kFree, "probe after close");
  Check(platform.ProbeLoopbackPort(0) == PortProbe::kFree &&
            platform.ProbeLoopbackPort(65536 + port) == PortProbe::kFree,
        "out-of-range ports");
}

// The readiness exchange on real Winsock: a listener that answers, one that
// hangs up, one whose backlog holds the connection unaccepted (silent), and
// a port nobody listens on (Windows retries the refused handshake, so the
// bound must hold there too).
void LoopbackExchange(RealPlatform& platform) {
  using Outcome = LoopbackReply::Outcome;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 4) == 0;
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  const int port = ntohs(a.sin_port);
  Check(ok, "exchange: listener");

  std::thread server([s] {
    SOCKET c = accept(s, nullptr, nullptr);  // the first: answered
    char buf[256];
    recv(c, buf, sizeof buf, 0);
    static const char kAnswer[] = "HTTP/1.1 401 Unauthorized\r\n\r\n";
    send(c, kAnswer, static_cast<int>(sizeof kAnswer - 1), 0);
    closesocket(c);
    c = accept(s, nullptr, nullptr);  // the second: hung up on
    closesocket(c);
  });
  const LoopbackReply answered =
      platform.ExchangeOnLoopback(port, "OPTIONS * HTTP/1.0\r\n\r\n", 5, 3000);
  Check(answered.outcome == Outcome::kAnswered && answered.bytes == "HTTP/",
        "exchange: answered: " + answered.bytes);
  const LoopbackReply closed = platform.ExchangeOnLoopback(port, "", 5, 3000);
  Check(closed.outcome == Outcome::kClosed && closed.bytes.empty(), "exchange: hung up");
  server.join();

  const DWORD before = GetTickCount();
  const LoopbackReply silent = platform.ExchangeOnLoopback(port, "", 5, 300);
  const DWORD took = GetTickCount() - before;
  Check(silent.outcome == Outcome::kSilent, "exchange: unaccepted is silent");
  Check(took >= 250 && took < 2000, "exchange: silent within its bound: " + std::to_string(took));
  closesocket(s);

  const DWORD start = GetTickCount();
  const LoopbackReply nobody = platform.ExchangeOnLoopback(port, "x", 5, 500);
  Check(nobody.outcome == Outcome::kNotListening, "exchange: nobody listening");
  Check(GetTickCount() - start < 2000, "exchange: a refused port within its bound");
}

void Files() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  std::string dir = Narrow(tmp) + "qx_wine_\xE4\xB8\xAD";
  MakeDirs(dir);
  std::string f = dir + "\\my.ini";
  WriteFileAtomic(f, "old");
  WriteLines(f, {"a", "b"});
  Check(ReadFileBytes(f) == "a\r\nb\r\n", "atomic write through a UTF-8 path");
  SetFileAttributesW(Widen(f).c_str(), FILE_ATTRIBUTE_READONLY);
  try {
    WriteFileAtomic(f, "lost");
    Check(false, "read-only file replaced");
  } catch (const FileError& e) {
    Check(std::string(e.what()) == "Can not open file.", e.what());
  }
  Check(ReadFileBytes(f) == "a\r\nb\r\n", "read-only file untouched");
  SetFileAttributesW(Widen(f).c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveFile(f);
  // An owner-only file carries a protected access list of its own.
  std::string secret = dir + "\\login.cnf";
  WriteFileAtomic(secret, "[client]\r\n", true);
  WriteFileAtomic(secret, "[client]\r\npassword=x\r\n", true);
  Check(ReadFileBytes(secret) == "[client]\r\npassword=x\r\n", "owner-only file written");
  DWORD need = 0;
  GetFileSecurityW(Widen(secret).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &need);
  std::vector<char> sdBuf(need ? need : 1);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  bool gotSd = need && GetFileSecurityW(Widen(secret).c_str(), DACL_SECURITY_INFORMATION,
                                        sdBuf.data(), need, &need);
  if (gotSd) {
    GetSecurityDescriptorDacl(sdBuf.data(), &present, &dacl, &defaulted);
    GetSecurityDescriptorControl(sdBuf.data(), &control, &revision);
  }
  // Exactly the owner's and the system's entries, nothing inherited from the
  // folder (Wine does not report the protected flag itself).
  (void)control;
  Check(gotSd && present && dacl && dacl->AceCount == 2,
        "owner-only file has an access list of its own");
  RemoveFile(secret);
  RemoveDirectoryW(Widen(dir).c_str());
}

// A log's path comes from a server's configuration, which whoever may write
// it chooses. A share on another machine is never looked at (Windows would
// log on to it as us), a pipe or a device never opened (its server would
// learn who we are, a COM port would be driven): refused by name alone.
void LogPathsStayLocal() {
  const struct {
    const char* path;
    bool local;
  } names[] = {
      {"C:\\stack\\logs\\error.log", true},
      {"C:/stack/logs/../logs/error.log", true},
      {"\\\\?\\C:\\stack\\logs\\error.log", true},
      {"C:\\stack\\logs\\console.log", true},
      {"\\\\server\\share\\error.log", false},
      {"//server/share/error.log", false},
      {"\\\\?\\UNC\\server\\share\\error.log", false},
      {"\\\\.\\pipe\\mysql", false},
      {"//./COM1", false},
      {"\\\\?\\GLOBALROOT\\Device\\Null", false},
      {"C:\\stack\\logs\\COM1", false},
      {"C:\\stack\\logs\\nul.txt", false},
      {"C:\\stack\\logs\\CON .log", false},
  };
  for (const auto& c : names)
    Check(IsLocalFilePath(c.path) == c.local, std::string("local path: ") + c.path);

  // A pipe in the log's place: its server sees no client, whichever reader asks.
  const std::string pipeName = "\\\\.\\pipe\\qx_log_" + std::to_string(GetCurrentProcessId());
  HANDLE server =
      CreateNamedPipeW(Widen(pipeName).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                       PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
  OVERLAPPED waiting{};
  waiting.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const bool listening = server != INVALID_HANDLE_VALUE && !ConnectNamedPipe(server, &waiting) &&
                         GetLastError() == ERROR_IO_PENDING;
  Check(listening, "log pipe: waiting for a client");
  if (listening) {
    Check(ReadRegularFile(pipeName, 1024).outcome == ReadOutcome::kNotRegular,
          "log pipe: a whole read refuses it");
    try {
      ReadFileRange(pipeName, 0, 16);
      Check(false, "log pipe: a range read refuses it");
    } catch (const FileError&) {
    }
    LogTail tail(pipeName, LogKind::kDatabase);
    Check(tail.Poll().state == LogState::kUnreadable, "log pipe: the log reads as unreadable");
    Check(WaitForSingleObject(waiting.hEvent, 200) == WAIT_TIMEOUT,
          "log pipe: no reader ever connected");
    CancelIo(server);
  }
  if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
  CloseHandle(waiting.hEvent);

  // A share Wine serves from its prefix (dosdevices\unc\HOST\SHARE): the
  // file is there and readable as a share, and a log reader never reads it.
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr) return;
  std::string unixShare = std::string("Z:") + prefix + "/dosdevices/unc/qxhost/logs";
  for (char& ch : unixShare)
    if (ch == '/') ch = '\\';
  MakeDirs(unixShare);
  WriteFileAtomic(unixShare + "\\error.log",
                  "2026-12-15 0 [Note] Starting MariaDB 10.11.6 as process 9\r\n");
  const std::string share = "\\\\qxhost\\logs\\error.log";
  if (GetFileAttributesW(Widen(share).c_str()) == INVALID_FILE_ATTRIBUTES) {
    std::printf("(Wine serves no share from its prefix: the share's log is not checked)\n");
    return;
  }
  Check(!FileSize(share), "log share: its size is not asked");
  for (const std::string& spelling : {share, std::string("\\\\?\\UNC\\qxhost\\logs\\error.log")}) {
    try {
      ReadFileRange(spelling, 0, 16);
      Check(false, "log share: a range read refuses " + spelling);
    } catch (const FileError&) {
    }
  }
  LogTail tail(share, LogKind::kDatabase);
  const LogUpdate update = tail.Poll();
  Check(update.state == LogState::kUnreadable && update.lines.empty(),
        "log share: the log reads as unreadable, no line of it shown");
}

// qxctl's lines on a console whose code page is 936, and a password typed at
// it: both must arrive as the characters, not as UTF-8 bytes read as GBK.
void Console() {
  HANDLE oldOut = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE oldIn = GetStdHandle(STD_INPUT_HANDLE);
  const bool hadConsole = GetConsoleWindow() != nullptr;
  AllocConsole();
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    Check(false, "a console to write to");
    return;
  }
  SetConsoleOutputCP(936);
  SetConsoleCP(936);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_INPUT_HANDLE, in);

  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(out, &info);
  const COORD at = info.dwCursorPosition;
  const std::string line =
      "\xE7\xAB\xAF\xE5\x8F\xA3 8080 \xE5\xB7\xB2\xE8\xA2\xAB\xE5\x8D\xA0\xE7\x94\xA8";  // 端口
                                                                                         // 8080
                                                                                         // 已被占用
  WriteUtf8(stdout, line + "\n");
  const std::wstring want = Widen(line);
  std::wstring shown(want.size() + 4, L'\0');
  DWORD got = 0;
  ReadConsoleOutputCharacterW(out, shown.data(), static_cast<DWORD>(shown.size()), at, &got);
  // A console may give a full-width character two cells; read it once.
  std::wstring chars;
  for (DWORD i = 0; i < got; ++i)
    if (shown[i] < 0x80 || chars.empty() || shown[i] != chars.back()) chars += shown[i];
  Check(chars.compare(0, want.size(), want) == 0,
        "a UTF-8 line shows as its characters on a code page 936 console");

  // The window's trace in debug mode goes to the console through the
  // platform, as UTF-16, whatever the console's code page.
  GetConsoleScreenBufferInfo(out, &info);
  const std::string trace = "> StartService:apacheqx \xE5\x90\xAF\xE5\x8A\xA8";  // 启动
  RealPlatform().ConsoleWrite(trace + "\n");
  const std::wstring wantTrace = Widen(trace);
  shown.assign(wantTrace.size() + 4, L'\0');
  got = 0;
  ReadConsoleOutputCharacterW(out, shown.data(), static_cast<DWORD>(shown.size()),
                              info.dwCursorPosition, &got);
  chars.clear();
  for (DWORD i = 0; i < got; ++i)
    if (shown[i] < 0x80 || chars.empty() || shown[i] != chars.back()) chars += shown[i];
  Check(chars.compare(0, wantTrace.size(), wantTrace) == 0,
        "the debug trace shows as its characters on the console");

  // A password typed at the console: 密码x and Enter.
  const std::wstring typed = L"\u5BC6\u7801x\r";
  std::vector<INPUT_RECORD> keys;
  for (wchar_t c : typed) {
    for (BOOL down : {TRUE, FALSE}) {
      INPUT_RECORD r{};
      r.EventType = KEY_EVENT;
      r.Event.KeyEvent.bKeyDown = down;
      r.Event.KeyEvent.wRepeatCount = 1;
      r.Event.KeyEvent.uChar.UnicodeChar = c;
      r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
      keys.push_back(r);
    }
  }
  DWORD written = 0;
  WriteConsoleInputW(in, keys.data(), static_cast<DWORD>(keys.size()), &written);
  std::string answer;
  std::getline(Utf8Stdin(), answer);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  Check(answer == "\xE5\xAF\x86\xE7\xA0\x81x",
        "a password typed at the console arrives as UTF-8: " + answer);

  SetStdHandle(STD_OUTPUT_HANDLE, oldOut);
  SetStdHandle(STD_INPUT_HANDLE, oldIn);
  CloseHandle(out);
  CloseHandle(in);
  if (!hadConsole) FreeConsole();
}

}  // namespace

// The service manager asked directly: a service the manager lists reads with
// the state the list gives, and a name it does not know is no error.
void ServiceManager(RealPlatform& platform) {
  const auto missing = platform.ReadServiceState("qx_no_such_service");
  Check(missing && missing->error == 0 && !missing->exists,
        "service manager: an unknown name is not registered");
  SC_HANDLE scm = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  Check(scm != nullptr, "service manager: opened for the list");
  if (!scm) return;
  std::vector<BYTE> buf(256 * 1024);
  DWORD needed = 0, count = 0, resume = 0;
  const BOOL listed =
      EnumServicesStatusExW(scm, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL, buf.data(),
                            static_cast<DWORD>(buf.size()), &needed, &count, &resume, nullptr);
  Check(listed && count > 0, "service manager: some services listed");
  const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buf.data());
  for (DWORD i = 0; listed && i < count && i < 3; ++i) {
    const std::string name = Narrow(entries[i].lpServiceName);
    const auto r = AskServiceManager(name);
    Check(r && r->error == 0 && r->exists &&
              r->state == entries[i].ServiceStatusProcess.dwCurrentState,
          "service manager: " + name + " reads as listed (" +
              std::to_string(entries[i].ServiceStatusProcess.dwCurrentState) + ")");
  }
  CloseServiceHandle(scm);
}

int main() {
  int argc = 0;
  LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(Narrow(wargv[i]));
  LocalFree(wargv);
  if (args.size() >= 3 && args[1] == "--child") return Child(args);
  // Wine makes a console only for a program started from a terminal, so the
  // console checks run on their own, under one (scripts/cross-windows.sh).
  if (args.size() == 3 && args[1] == "--console") {
    // The terminal shows the console's redrawing, not plain lines: the
    // verdict goes to a file.
    Console();
    FILE* verdict = _wfopen(Widen(args[2]).c_str(), L"w");
    if (verdict) {
      std::fprintf(verdict, "%s\nconsole: %d passed, %d failed\n", g_failures.c_str(), g_passed,
                   g_failed);
      std::fclose(verdict);
    }
    return g_failed == 0 ? 0 : 1;
  }

  std::setvbuf(stdout, nullptr, _IONBF, 0);
  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  RealPlatform platform;
  const std::string self = platform.ProgramPath();
  Check(!self.empty(), "program path");
  try {
    std::printf("-- %s\n", "SplitterMatchesWindows");
    SplitterMatchesWindows();
    std::printf("-- %s\n", "ProcessRunner");
    ProcessRunner(self);
    std::printf("-- %s\n", "HungChild");
    HungChild(self);
    std::printf("-- %s\n", "Launch");
    Launch(self);
    std::printf("-- %s\n", "CommandRunner");
    CommandRunner(platform);
    std::printf("-- %s\n", "Loopback");
    Loopback(platform);
    LoopbackExchange(platform);
    ListenerRowFormatting();
    std::printf("-- %s\n", "Files");
    Files();
    std::printf("-- %s\n", "LogPathsStayLocal");
    LogPathsStayLocal();
    std::printf("-- %s\n", "FileLocks");
    FileLocks(self);
    std::printf("-- %s\n", "LocalChannel");
    LocalChannel();
    std::printf("-- %s\n", "ServiceManager");
    ServiceManager(platform);
    // Wine's tokens are always elevated; the refusal is tested on the fake platform.
    Check(ProcessIsElevated(), "the token under Wine counts as elevated");
  } catch (const std::exception& e) {
    Check(false, std::string("unexpected error: ") + e.what());
  }
  std::printf("%d passed, %d failed\n", g_passed, g_failed);
  return g_failed == 0 ? 0 : 1;
}
