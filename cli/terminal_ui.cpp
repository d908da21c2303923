#include "cli/terminal_ui.h"

#include "base/shown_text.h"
#include "platform/console.h"

namespace qx::cli {

std::string PanelToTerminal(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\r' ? '\n' : text[i];
  }
  return out;
}

void WriteShown(std::FILE* to, const std::string& text) {
  WriteUtf8(to, EscapeControls(PanelToTerminal(text), LineBreaks::kKeep));
}

void TerminalUi::Write(const std::string& text) {
  if (text.empty()) return;
  WriteShown(out_, text);
  // A panel line may end in CR, which the terminal gets as a newline.
  atLineStart_ = text.back() == '\n' || text.back() == '\r';
}

void TerminalUi::AppendToMessager(const std::string& text) {
  Write(text);
}

bool TerminalUi::Confirm(const std::string& text) {
  Write(std::string(atLineStart_ ? "" : "\n") + "? " + text + (yes_ ? " -> Yes\n" : " -> No\n"));
  return yes_;
}

void TerminalUi::ShowMessage(const std::string& text) {
  if (!atLineStart_) Write("\n");
  WriteShown(err_, text + "\n");
}

std::optional<std::string> TerminalUi::InputBox(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial, bool masked) {
  if (!masked) {
    if (!offers_ || !Confirm(prompt + initial)) return std::nullopt;
    return initial;
  }
  // The prompt goes to standard error so that scripts reading standard output
  // see only the panel; the answer (and the current password offered as the
  // initial text) is never echoed.
  WriteShown(err_, caption + ": " + prompt + "\n");
  std::string answer;
  if (!std::getline(Utf8Stdin(), answer)) return std::nullopt;
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

void TerminalUi::Finish() {
  if (!atLineStart_) Write("\n");
}

}  // namespace qx::cli
