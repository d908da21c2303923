/*
 * Stands in for the user in tests: calls are recorded in public vectors and counters, while
 * replies come from queues that a test fills beforehand. A reply is taken from the front and used
 * once. With its queue empty, Confirm falls back to defaultAnswer and InputBox returns no value.
 */
#pragma once
// A recording Ui with scripted answers.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/ui.h"

namespace qx::test {

class FakeUi : public Ui {
 public:
  void AppendToMessager(const std::string& text) override { panel += text; }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    if (answers.empty()) return defaultAnswer;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& initial, bool masked) override {
    inputs.push_back({caption, prompt, initial, masked});
    // An entry can itself be nullopt, which scripts a refusal ahead of later answers; an empty
    // queue refuses from then on.
    if (inputAnswers.empty()) return std::nullopt;
    auto a = inputAnswers.front();
    inputAnswers.pop_front();
    return a;
  }
  void RefreshAuthPanel() override { ++authRefreshes; }
  void StatusChanged() override { ++statusChanges; }

  // Panel text split into lines at "\r\n" (the first, empty line included).
  std::vector<std::string> PanelLines() const;

  struct Input {
    std::string caption, prompt, initial;
    bool masked;
  };
  std::string panel;
  std::vector<std::string> questions;
  std::deque<bool> answers;
  bool defaultAnswer = false;
  std::vector<std::string> messages;
  std::vector<Input> inputs;
  std::deque<std::optional<std::string>> inputAnswers;
  int authRefreshes = 0;
  int statusChanges = 0;
};

}  // namespace qx::test
