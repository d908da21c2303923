#pragma once
// Where an installation's parts sit relative to the program's own file: the
// one rule the settings, the front-end lock and qxctl all follow, so they
// agree on one runner folder.
#include <string>

namespace qx {

// os.Location: the program's folder with the platform's separator at the end.
std::string ProgramLocationOf(const std::string& programPath);
// os.RunnerLocation: the runner folder beside the program, ending with "/".
std::string RunnerLocationIn(const std::string& location);
// The runner folder of the installation the program at programPath belongs to.
std::string RunnerLocationOf(const std::string& programPath);

}  // namespace qx
