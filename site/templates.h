/*
 * Generates the servers' configuration files from templates and puts the database port into the
 * products' PHP files.
 */
#pragma once
#include <string>

#include "base/runtime.h"

namespace qx {

bool FixConfigFile(const Runtime& rt, const std::string& templatePath, const std::string& destPath);
std::string ReplaceAll(const std::string& text, const std::string& oldText,
                       const std::string& newText);
std::string SlashPath(const std::string& path);
bool ApplyServerConfig(Runtime& rt);

}  // namespace qx
