#pragma once
// The status bar's two lights, one per server, beside the original controls
// rather than in their place. Each shows the last recorded state, or a start
// or stop under way that a poll saw: that is shown here only, never stored in
// the records, which keep the settled words operations decide by. A server
// that runs but has not answered on its port yet (or did not answer at all)
// shows the pending colour too: running is not yet serving.
#include <string>

#include "base/language.h"
#include "base/server.h"

class QLabel;
class QStatusBar;

namespace qx {

class StatusIndicators {
 public:
  struct Service {
    std::string name;    // empty before start-up has read one
    std::string status;  // the recorded word
  };

  // Adds both lights to the bar; they stay blank until the first Show.
  explicit StatusIndicators(QStatusBar* bar);

  // A start or stop under way, shown in place of the recorded word.
  void SetPending(Server server, const std::string& status);
  void ClearPending(Server server);
  // Both: what an operation finds replaces what a poll saw under way.
  void ClearPending();

  // Whether a running server has answered on its port. The mark holds only
  // while the recorded state is running: a server that stopped since is
  // asked afresh by its next start. kUnknown: the wait for its answer was cut
  // short before it came; the poll asks, as for a silent one.
  enum class Answer { kAnswered, kAwaited, kSilent, kUnknown };
  void SetAnswer(Server server, Answer answer);
  Answer AnswerOf(Server server) const {
    return server == Server::kWeb ? webAnswer_ : databaseAnswer_;
  }

  // Draws both lights, the words taken from words.
  void Show(const LanguageCatalogue& words, const Service& web, const Service& database);

  // The status word a light shows now, a start or stop under way included.
  std::string Shown(Server server) const;

 private:
  std::string& Pending(Server server) {
    return server == Server::kWeb ? webPending_ : databasePending_;
  }

  // What a screen reader says for each light: the same words the eye reads.
  void NameForReaders(const LanguageCatalogue& words);
  Answer& AnswerRef(Server server) { return server == Server::kWeb ? webAnswer_ : databaseAnswer_; }
  void Draw(Server server, QLabel* label, const LanguageCatalogue& words, const Service& service);

  QLabel* web_;
  QLabel* database_;
  std::string webPending_, databasePending_;
  Answer webAnswer_ = Answer::kAnswered, databaseAnswer_ = Answer::kAnswered;
};

}  // namespace qx
