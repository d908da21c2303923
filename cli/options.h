#pragma once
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
};

// nullopt with error set when the arguments make no command; "help" as the
// command for -h / --help.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* UsageText();

}  // namespace qx::cli
