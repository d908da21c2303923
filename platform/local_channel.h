#pragma once
// The one-window channel's ground rules: a name only this user can reach, and
// who is at the other end of a connection. The window listens under a name
// derived from its installation; a second start asks it to come forward. Both
// must be sure the other end is the same user's program, and the second start
// that it talks to the very process that holds the installation.
#include <cstdint>
#include <string>

namespace qx {

// The full name for a local channel (a QLocalServer name) called `name` that
// only this user reaches.
// POSIX: a socket path in a folder of the user's own with mode 0700 —
// XDG_RUNTIME_DIR when it is such a folder, else quorix-<uid> in the temporary
// folder (TMPDIR or /tmp), made when missing and refused when it is a symbolic
// link, someone else's, or open to others. Another user can then neither take
// the name first nor connect.
// Windows: a pipe name carrying the user's SID and the session id, so users
// and sessions never meet on one name (the pipe's access list then admits
// only the user).
// Empty, with the reason in *why, when no such place can be had.
std::string UserChannelName(const std::string& name, std::string* why = nullptr);

// The process serving the channel at the other end of a connected client's
// descriptor (QLocalSocket::socketDescriptor()); 0 when it cannot be told.
long ChannelServerProcessId(intptr_t descriptor);

// True when the process that connected to our channel (descriptor of the
// accepted connection) runs as this user. On Windows the pipe's access list
// already admits only the user, and this is always true.
bool ChannelClientIsThisUser(intptr_t descriptor);

}  // namespace qx
