#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::cli {

struct Options {
  std::string root;  // empty: the folder qxctl lives in
  bool yes = false;  // answer every question Yes
  std::string command;
  // Options after a site command that belong to it ("--check-weak").
  std::vector<std::string> commandArgs;
  // watch --seconds N: how long to watch; none: until interrupted.
  std::optional<int64_t> seconds;
};

// nullopt with error set when the arguments make no command; "help" as the
// command for -h / --help.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* UsageText();

}  // namespace qx::cli
