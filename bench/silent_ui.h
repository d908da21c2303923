#pragma once
// A Ui that shows nothing and answers No: benchmarks measure the work, not the
// terminal.
#include <optional>
#include <string>

#include "base/ui.h"

class SilentUi : public qx::Ui {
 public:
  void AppendToMessager(const std::string&) override {}
  bool Confirm(const std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
  std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&,
                                      bool) override {
    return std::nullopt;
  }
  void RefreshAuthPanel() override {}
};
