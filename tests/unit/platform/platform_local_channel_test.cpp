#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/local_channel.h"
#include "platform_test_support.h"

namespace qx {
namespace {

using test::ScratchDir;

// Sets an environment variable (or removes it) for one test.
class EnvFor {
 public:
  EnvFor(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvFor() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// lstat: the mode of the entry itself, never of what a link points at.
mode_t EntryModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(UserChannelName, InTheUsersRuntimeFolderOrAPrivateOneOfTheirs) {
  ScratchDir dir;
  const std::string runtime = dir.MakeDir("run");
  const std::string tmp = dir.MakeDir("tmp");
  const std::string ours = tmp + "/quorix-" + std::to_string(::geteuid());
  EnvFor tmpdir("TMPDIR", tmp + "/");

  ::chmod(runtime.c_str(), 0700);
  {
    EnvFor xdg("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(UserChannelName("QuorixRunner-1"), runtime + "/QuorixRunner-1");
  }
  // A runtime folder others may enter is not the user's alone.
  ::chmod(runtime.c_str(), 0755);
  for (const std::optional<std::string>& xdg :
       {std::optional<std::string>(runtime), std::optional<std::string>()}) {
    EnvFor env("XDG_RUNTIME_DIR", xdg);
    EXPECT_EQ(UserChannelName("QuorixRunner-1"), ours + "/QuorixRunner-1");
    EXPECT_EQ(EntryModeOf(ours), 0700u);
  }
}

// A shared temporary folder with the sticky bit (as /tmp is) is fine.
TEST(UserChannelName, ASharedStickyTemporaryFolderServes) {
  EnvFor xdg("XDG_RUNTIME_DIR", std::nullopt);
  ScratchDir dir;
  const std::string tmp = dir.MakeDir("tmp");
  ::chmod(tmp.c_str(), 01777);
  EnvFor tmpdir("TMPDIR", tmp);
  const std::string ours = tmp + "/quorix-" + std::to_string(::geteuid());
  EXPECT_EQ(UserChannelName("QuorixRunner-1"), ours + "/QuorixRunner-1");
}

// The folder in the temporary folder is made by whoever comes first; one that
// is not ours alone is never used.
TEST(UserChannelName, AFolderInTheTemporaryFolderThatIsNotOursAloneIsRefused) {
  EnvFor xdg("XDG_RUNTIME_DIR", std::nullopt);
  struct Case {
    const char* what;
    void (*make)(const std::string& ours, const std::string& elsewhere);
  } const cases[] = {
      {"a link to a folder of ours",
       [](const std::string& ours, const std::string& elsewhere) {
         ::chmod(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, ours);
       }},
      {"open to others",
       [](const std::string& ours, const std::string&) {
         std::filesystem::create_directory(ours);
         ::chmod(ours.c_str(), 0777);
       }},
      {"a file", [](const std::string& ours, const std::string&) { test::PutFile(ours, ""); }},
      // Made first by another user, mode and all as ours would be. Only root
      // can give a folder away; the test runs as root in CI.
      {"another user's",
       [](const std::string& ours, const std::string&) {
         std::filesystem::create_directory(ours);
         ::chmod(ours.c_str(), 0700);
         if (::geteuid() == 0) {
           EXPECT_EQ(::chown(ours.c_str(), 65534, 65534), 0);
         }
       }},
      // Anyone may rename our folder away in a shared folder without the
      // sticky bit, and put theirs in its place.
      {"in a shared temporary folder that is not sticky",
       [](const std::string& ours, const std::string&) {
         ::chmod(std::filesystem::path(ours).parent_path().c_str(), 0777);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && ::geteuid() != 0) continue;
    ScratchDir dir;
    const std::string tmp = dir.MakeDir("tmp");
    EnvFor tmpdir("TMPDIR", tmp);
    const std::string ours = tmp + "/quorix-" + std::to_string(::geteuid());
    c.make(ours, dir.MakeDir("elsewhere"));
    std::string why;
    EXPECT_EQ(UserChannelName("QuorixRunner-1", &why), "");
    EXPECT_NE(why.find(tmp), std::string::npos) << why;
  }
}

sockaddr_un Address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  return addr;
}

// A child connects to our socket (as another user when uid is given) and
// exits 0 when it finds us at the other end.
pid_t ConnectFromChild(const std::string& path, std::optional<uid_t> uid) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (uid && ::setuid(*uid) != 0) ::_exit(2);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un addr = Address(path);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
  const bool found = ChannelServerProcessId(fd) == ::getppid();
  char c;
  (void)!::read(fd, &c, 1);  // until the test has looked at us
  ::_exit(found ? 0 : 1);
}

TEST(ChannelPeer, EachEndTellsTheOthersProcessAndUser) {
  ScratchDir dir;
  const std::string path = dir / "sock";
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un addr = Address(path);
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(path.c_str(), 0777);  // for the other user below

  const pid_t child = ConnectFromChild(path, std::nullopt);
  const int accepted = ::accept(server, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  // Seen from the window's side the "server" of the connection is the child.
  EXPECT_EQ(ChannelServerProcessId(accepted), child);
  EXPECT_TRUE(ChannelClientIsThisUser(accepted));
  ::close(accepted);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not find us";

  if (::geteuid() == 0) {
    const pid_t stranger = ConnectFromChild(path, 65534);  // nobody
    const int fromStranger = ::accept(server, nullptr, nullptr);
    ASSERT_GE(fromStranger, 0);
    EXPECT_FALSE(ChannelClientIsThisUser(fromStranger));
    ::close(fromStranger);
    ::waitpid(stranger, &status, 0);
  }

  EXPECT_EQ(ChannelServerProcessId(-1), 0);
  EXPECT_FALSE(ChannelClientIsThisUser(-1));
  ::close(server);
}

}  // namespace
}  // namespace qx
