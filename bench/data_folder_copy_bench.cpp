// The data folder's copy before a repair against "cp -a" of the same folder:
// the copy must not make a repair much slower than a user's own copy would.
// Not a test. Run: build/bench/data_folder_copy_bench [MB] [rounds]
// Rounds alternate between the two so that load from other jobs falls on
// both; the medians and their ratio (cp -a's time / ours: our speed as a
// share of cp -a's) are printed.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/data_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& p, size_t bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  std::string block(1 << 16, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + bytes) & 0xff);
  for (size_t done = 0; done < bytes; done += block.size())
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
}

// A data folder's shape: the InnoDB files, a few large tablespaces, many small tables.
void MakeDataFolder(const fs::path& root, size_t megabytes) {
  const size_t mb = 1 << 20;
  WriteFile(root / "ibdata1", 12 * mb);
  WriteFile(root / "ib_logfile0", 48 * mb);
  WriteFile(root / "aria_log.00000001", 1 * mb);
  WriteFile(root / "aria_log_control", 52);
  size_t left = megabytes > 64 ? (megabytes - 61) * mb : 4 * mb;
  for (int db = 0; left > 0; ++db) {
    const fs::path folder = root / ("db" + std::to_string(db));
    for (int t = 0; t < 60 && left > 0; ++t) {
      const size_t size = std::min(left, t % 10 == 0 ? 8 * mb : 96 * 1024 + t * 1024);
      WriteFile(folder / ("t" + std::to_string(t) + ".ibd"), size);
      WriteFile(folder / ("t" + std::to_string(t) + ".frm"), 1024);
      left -= size;
    }
  }
}

double Seconds(const std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// cp -a leaves its data in the page cache; with sync it is on the disk, as our copy is.
double TimeCpA(const fs::path& from, const fs::path& to, bool thenSync) {
  std::string a0 = "cp", a1 = "-a", a2 = from.string(), a3 = to.string();
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) std::exit(2);
  int status = 0;
  waitpid(pid, &status, 0);
  if (thenSync) ::sync();
  return Seconds(std::chrono::steady_clock::now() - t0);
}

double TimeOurs(const fs::path& from, const fs::path& to) {
  const auto t0 = std::chrono::steady_clock::now();
  const std::string error = qx::CopyFolderTree(from.string(), to.string());
  const double s = Seconds(std::chrono::steady_clock::now() - t0);
  if (!error.empty()) {
    std::fprintf(stderr, "copy failed: %s\n", error.c_str());
    std::exit(2);
  }
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  const fs::path base = fs::temp_directory_path() / ("qx_copy_bench_" + std::to_string(getpid()));
  const fs::path data = base / "data";
  MakeDataFolder(data, megabytes);
  const qx::FolderCensus census = qx::TakeCensus(data.string());
  std::printf("data folder: %llu files, %llu bytes\n",
              static_cast<unsigned long long>(census.files),
              static_cast<unsigned long long>(census.bytes));
  std::vector<double> ours, cp, cpSync, ratios, ratiosSync;
  // Each run starts with nothing dirty in the cache: none pays for another's writes.
  for (int r = 0; r < rounds; ++r) {
    // The order turns each round: whichever runs first may find less cached.
    double c = 0, cs = 0, o = 0;
    const std::function<void()> runs[] = {[&] { c = TimeCpA(data, base / "by_cp", false); },
                                          [&] { cs = TimeCpA(data, base / "by_cp_sync", true); },
                                          [&] { o = TimeOurs(data, base / "by_us"); }};
    // Each run starts from the same state: its copy is gone and flushed away
    // before the next begins.
    const char* made[] = {"by_cp", "by_cp_sync", "by_us"};
    for (int k = 0; k < 3; ++k) {
      ::sync();
      runs[(k + r) % 3]();
      fs::remove_all(base / made[(k + r) % 3]);
    }
    cp.push_back(c);
    cpSync.push_back(cs);
    ours.push_back(o);
    ratios.push_back(c / o);
    ratiosSync.push_back(cs / o);
    std::printf("round %d: cp -a %.3f s, cp -a + sync %.3f s, ours (flushed) %.3f s\n", r + 1, c,
                cs, o);
  }
  std::printf(
      "median: cp -a %.3f s, cp -a + sync %.3f s, ours %.3f s; median ratio of our speed to cp "
      "-a's %.2f, to cp -a + sync's %.2f\n",
      Median(cp), Median(cpSync), Median(ours), Median(ratios), Median(ratiosSync));
  fs::remove_all(base);
  return 0;
}
