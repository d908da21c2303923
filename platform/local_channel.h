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
// and sessions never meet on one name (ChannelNameClaim then keeps anyone
// else from creating the pipe or an instance of it).
// Empty, with the reason in *why, when no such place can be had.
std::string UserChannelName(const std::string& name, std::string* why = nullptr);

// The process serving the channel at the other end of a connected client's
// descriptor (QLocalSocket::socketDescriptor()); 0 when it cannot be told.
long ChannelServerProcessId(intptr_t descriptor);

// True when the process that connected to our channel (descriptor of the
// accepted connection) runs as this user: its credentials on the socket
// (POSIX), its process token's user and its session (Windows).
bool ChannelClientIsThisUser(intptr_t descriptor);

// Windows: pipe names are one namespace for the whole machine, and whoever
// creates a pipe's first instance sets who may create the others. Before the
// window listens under a name, the claim creates that first instance itself
// (FILE_FLAG_FIRST_PIPE_INSTANCE, an access list that admits this user
// alone) and connects to it, so that it takes no one's connection; a name
// someone already holds is refused. The listener's own instances follow it
// under the same name. The claim lasts as long as the object.
// POSIX: the socket lies in a folder of the user's alone: nothing to claim.
class ChannelNameClaim {
 public:
  ChannelNameClaim() = default;
  ~ChannelNameClaim() { Release(); }
  ChannelNameClaim(const ChannelNameClaim&) = delete;
  ChannelNameClaim& operator=(const ChannelNameClaim&) = delete;

  // `fullName` as UserChannelName made it. False, with the reason in *why,
  // when the name is someone else's or cannot be claimed.
  bool Claim(const std::string& fullName, std::string* why = nullptr);
  void Release();

 private:
  intptr_t server_ = -1;
  intptr_t client_ = -1;
};

}  // namespace qx
