#pragma once
// The window as the core sees it. TMainForm implements it (marshalling to the
// GUI thread), qxctl prints to the terminal, tests record and script answers.
#include <optional>
#include <string>

namespace qx {

class Ui {
 public:
  virtual ~Ui() = default;
  // Appends text at the very end of the message panel (no line break added).
  virtual void AppendToMessager(const std::string& text) = 0;
  // Yes/No confirmation box; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  // Message box with one OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  // Text input box; nullopt when cancelled. masked hides what is typed.
  virtual std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                              const std::string& initial, bool masked) = 0;
  // The access row of the main window shows the settings anew.
  virtual void RefreshAuthPanel() = 0;
  // A service status or port changed; the window may refresh its indicators.
  virtual void StatusChanged() {}
};

// Says nothing and answers No: for work that must not reach the user, such as
// reading an installation's files before anything is shown.
class SilentUi : public Ui {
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

}  // namespace qx
