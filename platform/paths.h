#pragma once
#include <string>

namespace qx {

// The separator written as "\" in path templates: "\" on Windows, "/" elsewhere.
extern const char kPathSep;
std::string Sep();  // kPathSep as a string

// The folder part of a path with its last separator ("/" or kPathSep) as
// found; empty when the path has none. On POSIX a backslash is part of a name.
std::string FolderOf(const std::string& path);

// Path values read from config.ini are written for Windows; on POSIX their
// backslashes become "/" so the same file finds its targets. Identity on Windows.
std::string NativeSeparators(std::string path);

// The spelling under which two names of one folder compare equal: on Windows
// case and separators do not matter (and a short 8.3 name is made long); on
// POSIX the path is its own identity.
std::string PathIdentity(const std::string& path);

// The database clients' --protocol for DbEndpoint::socket: a named pipe on
// Windows ("PIPE"), a Unix socket elsewhere ("SOCKET").
const char* LocalSocketProtocol();

}  // namespace qx
