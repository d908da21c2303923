#pragma once
// Shared by the Windows stand-ins: arguments, the state folder, output as raw
// bytes, small file helpers, and a service that listens on a loopback port.
// None of this ships; it plays, under Wine, the programs an installation holds.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace winsim {

std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// argv as UTF-8, split by the system's own rules; [0] is the program.
std::vector<std::string> Args();
// The command line after the program name, exactly as it was given.
std::wstring RawArgumentTail();
std::string ExePath();
std::string FolderOf(const std::string& path);  // without the trailing "\"
std::string TwoDigits(int n);                   // "07", "12": a stamp's fields

// ROOT\winsim\state, found by walking up from the program's own folder: a
// service started by the service manager does not inherit our environment.
std::string StateDir();
// Appends a line to a file in the state folder (created when missing).
void AppendState(const std::string& name, const std::string& line);
// Every invocation, its whole command line, one line each (commands.log).
void LogInvocation();

void Out(const std::string& bytes);
void Err(const std::string& bytes);

bool ReadFileText(const std::string& path, std::string& text);
bool WriteFileText(const std::string& path, const std::string& text);
bool MakeDirs(const std::string& path);
std::vector<std::string> Lines(const std::string& text);
std::string Trim(const std::string& s);
std::string Lower(std::string s);

// True when something accepts a connection on 127.0.0.1:port.
bool LoopbackAnswers(int port);

// Runs the program as the service the manager started: `portOf` reads the
// configuration (false with a reason when it cannot); the service listens on
// 127.0.0.1 at that port until stopped, answering HTTP when `http` is set.
// A port that is taken or a configuration that cannot be read ends the start
// as failed. Returns false when the program was not started as a service.
// Around the run, when given: `running` just before the service reports
// running, `stopping` once a stop came, before it reports stopped (the
// database server's start and shutdown lines).
struct ServiceHooks {
  std::function<void()> running, stopping;
};
bool RunAsService(std::function<bool(int& port, std::string& why)> portOf, bool http,
                  ServiceHooks hooks = {});

// The service manager, for the install switches.
std::string InstallService(const std::string& name,
                           const std::string& binaryPath);  // "" on success
std::string RemoveService(const std::string& name);

}  // namespace winsim
