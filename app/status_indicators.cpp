/*
 * Keeps two status-bar labels in step with the service states. The setters only store a pending
 * word or an answer mark per server; the labels change when Show draws them from those marks and
 * the records passed in. Draw leaves its result on each label as dynamic properties, and Shown
 * reads those back, so it reports what was last drawn, not what was last stored.
 */
#include "app/status_indicators.h"

#include <QLabel>
#include <QStatusBar>

#include "base/status_words.h"
#include "dialogs/qt_text.h"

namespace qx {
namespace {

QLabel* AddIndicator(QStatusBar* bar, const char* name) {
  auto* label = new QLabel(bar);
  label->setObjectName(name);
  label->setTextFormat(Qt::RichText);
  label->setContentsMargins(6, 0, 6, 0);
  bar->addPermanentWidget(label);
  return label;
}

struct Look {
  const char* status;  // the word the indicator reports to tests and tools
  const char* colour;
};

constexpr const char* kPendingColour = "#f9a825";

// The result refers to a static entry, so it outlives the call. A word outside the table gets the
// grey entry and is reported as kStatusUnknown, not as itself.
const Look& LookOf(const std::string& status) {
  static const Look kLooks[] = {
      {kStatusRunning, "#2e7d32"},       {kStatusStopped, "#c62828"},
      {kStatusNotInstalled, "#ef6c00"},  {kStatusStarting, kPendingColour},
      {kStatusStopping, kPendingColour},
  };
  static const Look kUnknown = {kStatusUnknown, "#757575"};
  for (const Look& l : kLooks)
    if (status == l.status) return l;
  return kUnknown;
}

}  // namespace

StatusIndicators::StatusIndicators(QStatusBar* bar)
    : web_(AddIndicator(bar, "ApacheStatusIndicator")),
      database_(AddIndicator(bar, "MysqlStatusIndicator")) {}

void StatusIndicators::SetPending(Server server, const std::string& status) {
  Pending(server) = status;
}

void StatusIndicators::ClearPending(Server server) {
  Pending(server).clear();
}

void StatusIndicators::ClearPending() {
  webPending_.clear();
  databasePending_.clear();
}

void StatusIndicators::SetAnswer(Server server, Answer answer) {
  AnswerRef(server) = answer;
}

void StatusIndicators::Show(const LanguageCatalogue& words, const Service& web,
                            const Service& database) {
  Draw(Server::kWeb, web_, words, web);
  Draw(Server::kDatabase, database_, words, database);
  // Must come last, as it copies the tooltips that Draw has just set.
  NameForReaders(words);
}

// Only an awaited answer turns running into starting: a silent server has the pending colour but
// still gives kStatusRunning. Before the first Show the properties are unset and the result is
// empty.
std::string StatusIndicators::Shown(Server server) const {
  const QLabel* light = server == Server::kWeb ? web_ : database_;
  // Running but not answering yet is still coming up, for whoever sums the
  // lights up (the tray's picture).
  if (light->property("answer").toString() == QLatin1String("awaited")) return kStatusStarting;
  return Utf8(light->property("status").toString());
}

void StatusIndicators::NameForReaders(const LanguageCatalogue& words) {
  // The tooltip already reads "apacheqx: 运行中"; the dot before it in the
  // label's text means nothing read aloud.
  web_->setAccessibleName(web_->toolTip());
  web_->setAccessibleDescription(
      Q(LangIn(&words, "ui/webServerStatusHint", "网站服务器（Apache）的运行状态")));
  database_->setAccessibleName(database_->toolTip());
  database_->setAccessibleDescription(
      Q(LangIn(&words, "ui/databaseServerStatusHint", "数据库服务器（MySQL）的运行状态")));
}

void StatusIndicators::Draw(Server server, QLabel* label, const LanguageCatalogue& words,
                            const Service& service) {
  // Before start-up has read the names, the ones the installation registers.
  const std::string name =
      service.name.empty() ? (server == Server::kWeb ? "apacheqx" : "mysqlqx") : service.name;
  const std::string& pending = Pending(server);
  const Look& look = LookOf(pending.empty() ? service.status : pending);
  // Whatever ended the run ended the wait for an answer with it.
  if (service.status != kStatusRunning) AnswerRef(server) = Answer::kAnswered;
  // With running recorded and stopping pending, the look is stopping and the answer counts as
  // given for this drawing only; the stored mark is kept for when the pending word is cleared.
  const Answer answer = look.status == kStatusRunning ? AnswerOf(server) : Answer::kAnswered;

  const char* colour = answer == Answer::kAnswered ? look.colour : kPendingColour;
  QString word;
  if (answer == Answer::kAwaited)
    word = Q(LangIn(&words, "ui/serviceAwaitingAnswer", "运行中，等待应答"));
  else if (answer == Answer::kSilent)
    word = Q(LangIn(&words, "ui/serviceNotAnswering", "运行中，未应答"));
  else if (answer == Answer::kUnknown)
    word = Q(LangIn(&words, "ui/serviceAnswerUnknown", "运行中，应答未确认"));
  else
    word = Q(StatusWordText(&words, look.status));
  // Name and word are escaped because the label parses rich text. One arg() call fills all three
  // places in a single pass, so a "%3" inside a name is not substituted.
  label->setText(
      QString("<span style=\"color:%1\">&#9679;</span> %2 %3")
          .arg(QString::fromLatin1(colour), Q(name).toHtmlEscaped(), word.toHtmlEscaped()));
  label->setProperty("status", QString::fromLatin1(look.status));
  // Indexed by the enum's value, so the order must follow Answer's declaration: kSilent is 2 and
  // gives "silent". Shown relies on the spelling of "awaited".
  static const char* const kAnswerWords[] = {"answered", "awaited", "silent", "unknown"};
  label->setProperty("answer", QString::fromLatin1(kAnswerWords[static_cast<int>(answer)]));
  label->setToolTip(Q(name) + ": " + word);
}

}  // namespace qx
