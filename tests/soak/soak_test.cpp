// The soak: start-all and stop-all again and again through the code the window
// runs, against the stand-in world with waits that cost nothing, then status
// queries. What the process holds after the last cycle must equal what it held
// after the tenth, and nothing may be left behind. Too long for every test run:
// scripts/soak runs it (QX_SOAK_CYCLES, default 1000).
#include <dirent.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/layout.h"
#include "config/user_settings.h"
#include "flows/sequences.h"
#include "services/service_status.h"
#include "winsim_fixture.h"

namespace qx::test {
namespace {

namespace fs = std::filesystem;

struct Holdings {
  long rssKb = 0;
  long heapInUseKb = 0;  // what the allocator has handed out and not got back
  int descriptors = 0;
  int threads = 0;
  int children = 0;

  bool operator==(const Holdings&) const = default;
};

long StatusField(const std::string& name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

int CountEntries(const char* folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    (void)e;
    ++n;
  }
  return n;
}

// Processes whose parent is this one (a stand-in left unreaped, a daemon not detached).
int CountChildren() {
  const std::string self = std::to_string(::getpid());
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 &&
        std::to_string(ppid) == self)
      ++n;
  }
  return n;
}

// A "net start" that has not ended yet when its caller returns is reaped by a
// short-lived thread of its own; a measurement waits for those to finish so
// that it compares what the process keeps, not what happens to be in flight.
void Settle() {
  for (int i = 0; i < 100; ++i) {
    if (CountChildren() == 0 && CountEntries("/proc/self/task") == 1) return;
    ::usleep(20000);
  }
}

Holdings Measure() {
  Settle();
  const struct mallinfo2 heap = ::mallinfo2();
  return {StatusField("VmRSS"), static_cast<long>(heap.uordblks / 1024),
          CountEntries("/proc/self/fd"), CountEntries("/proc/self/task"), CountChildren()};
}

std::string Describe(const Holdings& h) {
  return "rss " + std::to_string(h.rssKb) + " kB, heap in use " + std::to_string(h.heapInUseKb) +
         " kB, " + std::to_string(h.descriptors) + " descriptors, " + std::to_string(h.threads) +
         " threads, " + std::to_string(h.children) + " children";
}

int Cycles() {
  const char* env = std::getenv("QX_SOAK_CYCLES");
  const int n = env ? std::atoi(env) : 0;
  return n > 10 ? n : 1000;
}

class Soak : public WinsimTest {};

TEST_F(Soak, StartAllAndStopAllHoldNothingMoreAfterTheLastCycleThanAfterTheTenth) {
  LoadConfig(*rt);
  ResolveLayout(*rt);
  const int cycles = Cycles();
  Holdings tenth;
  for (int i = 1; i <= cycles; ++i) {
    ASSERT_TRUE(StartServices(*rt)) << "cycle " << i << "\n" << ui.panel;
    ASSERT_TRUE(StopServices(*rt)) << "cycle " << i << "\n" << ui.panel;
    // The recording Ui keeps every line and every box it was shown (each
    // start offers a strong database password); it must not be what grows.
    ui.panel.clear();
    ui.inputs.clear();
    ui.questions.clear();
    ui.messages.clear();
    platform.sleeps.clear();  // the fixture's record of every wait
    if (i == 10) tenth = Measure();
    if (i % 50 == 0) std::printf("cycle %d: %s\n", i, Describe(Measure()).c_str());
  }
  for (int i = 0; i < cycles; ++i) {
    GetServiceStatus(*rt, rt->records().apache.ServiceName);
    GetServiceStatus(*rt, rt->records().mysql.ServiceName);
  }
  ui.panel.clear();
  const Holdings last = Measure();
  std::printf("after cycle 10: %s\nafter the last: %s\n", Describe(tenth).c_str(),
              Describe(last).c_str());
  // The allocator may keep a few pages more or less; anything that grows per
  // cycle shows as far more than that over hundreds of cycles.
  EXPECT_LE(last.rssKb, tenth.rssKb + 512);
  // Resident pages also move with the allocator's free lists; the bytes in
  // use do not. A leak of a few dozen bytes a cycle shows here.
  EXPECT_LE(last.heapInUseKb, tenth.heapInUseKb + 32);
  EXPECT_EQ(last.descriptors, tenth.descriptors);
  EXPECT_EQ(last.threads, tenth.threads);
  EXPECT_EQ(last.children, tenth.children);

  EXPECT_EQ(ServiceState("apacheqx"), "STOPPED");
  EXPECT_EQ(ServiceState("mysqlqx"), "STOPPED");
  EXPECT_FALSE(PortListening(webPort));
  EXPECT_FALSE(PortListening(dbPort));
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".qxtmp"), std::string::npos) << e.path();
    EXPECT_NE(name.rfind("qxlogin-", 0), 0u) << e.path();
  }
}

}  // namespace
}  // namespace qx::test
