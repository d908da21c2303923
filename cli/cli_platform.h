#pragma once
#include <string>

#include "platform/real_platform.h"

namespace qx::cli {

// The real operating system, except that --root decides where "the program"
// lives, and with it the installation folder.
class CliPlatform : public RealPlatform {
 public:
  CliPlatform(std::string programPath, bool noWait)
      : programPath_(std::move(programPath)), noWait_(noWait) {}
  std::string ProgramPath() override {
    return programPath_.empty() ? RealPlatform::ProgramPath() : programPath_;
  }
  void SleepMs(int ms) override {
    if (!noWait_) RealPlatform::SleepMs(ms);
  }

 private:
  std::string programPath_;
  // Windows' service manager needs the settling waits; a service manager
  // whose "net start" returns only once the server listens (the stand-in
  // world of the tests) does not, and QXCTL_NO_WAIT=1 skips them there.
  bool noWait_;
};

}  // namespace qx::cli
