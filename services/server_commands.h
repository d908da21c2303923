#pragma once
// The command lines the services' rules give for the servers' own programs,
// built in one place: the service operations run them, and the support
// report shows and runs the very same lines.
#include <string>

#include "base/runtime.h"
#include "base/server.h"

namespace qx {

// A program of the stack's bin folders, as the command lines name it:
// "<program folder>apache\bin\httpd.exe". Unquoted: the program folder check
// admits no character that would need quotes.
std::string StackProgram(const Records& records, const std::string& folder,
                         const std::string& program);

// The server's own install switch, registering it as its service.
std::string InstallCommandLine(const Records& records, Server server);

// The web server's configuration test of the live httpd.conf, which names the
// file and line of a syntax error.
std::string ConfigTestCommandLine(const Records& records);

}  // namespace qx
