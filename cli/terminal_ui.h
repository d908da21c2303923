#pragma once
// The window as a terminal: panel lines on standard output as they come,
// questions answered from the command line's flags, message boxes on
// standard error.
#include <cstdio>
#include <optional>
#include <string>

#include "base/ui.h"

namespace qx::cli {

class TerminalUi : public Ui {
 public:
  TerminalUi(std::FILE* out, std::FILE* err, bool answerYes)
      : out_(out), err_(err), yes_(answerYes) {}

  void AppendToMessager(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  // A masked box (a password) reads one line of standard input. An open one
  // (a suggestion) is declined, unless the command asked for offers: then its
  // initial text is offered as a question, taken with --yes.
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial, bool masked) override;
  void RefreshAuthPanel() override {}

  // Only a command about the offer itself (db-password --check-weak) takes
  // one: --yes given for a start's questions must not change a password.
  void AnswerOffers(bool answer) { offers_ = answer; }

  // Ends the panel's last line, so the shell prompt starts on its own.
  void Finish();

 private:
  void Write(const std::string& text);

  std::FILE* out_;
  std::FILE* err_;
  bool yes_;
  bool offers_ = false;
  bool atLineStart_ = true;
};

// The panel starts each line with CR LF; a terminal wants plain newlines.
std::string PanelToTerminal(const std::string& text);

// Everything qxctl prints goes through here: plain newlines, and the control
// characters of outside text (a log line, a file's content) escaped so that
// none of them acts on the terminal (base/shown_text.h).
void WriteShown(std::FILE* to, const std::string& text);

}  // namespace qx::cli
