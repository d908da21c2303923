/*
 * Derives the installation's folder and its runner folder from the program's own path.
 */
#include "config/program_folder.h"

#include "platform/paths.h"

namespace qx {

std::string ProgramLocationOf(const std::string& programPath) {
  const std::string folder = FolderOf(programPath);
  // Swaps the folder's last character for the platform's separator; the empty test keeps size() -
  // 1 from wrapping around.
  return (folder.empty() ? folder : folder.substr(0, folder.size() - 1)) + Sep();
}

std::string RunnerLocationIn(const std::string& location) {
  return location + "runner" + "/";
}

std::string RunnerLocationOf(const std::string& programPath) {
  return RunnerLocationIn(ProgramLocationOf(programPath));
}

}  // namespace qx
