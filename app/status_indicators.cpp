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

void Draw(QLabel* label, const LanguageCatalogue& words, const std::string& name,
          const std::string& status) {
  struct Look {
    const char* status;  // the word the indicator reports to tests and tools
    const char* colour;
  };
  static const Look kLooks[] = {
      {kStatusRunning, "#2e7d32"},  {kStatusStopped, "#c62828"},  {kStatusNotInstalled, "#ef6c00"},
      {kStatusStarting, "#f9a825"}, {kStatusStopping, "#f9a825"},
  };
  static const Look kUnknown = {kStatusUnknown, "#757575"};
  const Look* look = &kUnknown;
  for (const Look& l : kLooks)
    if (status == l.status) look = &l;
  const QString word = Q(StatusWordText(&words, look->status));
  label->setText(QString("<span style=\"color:%1\">&#9679;</span> %2 %3")
                     .arg(look->colour, Q(name).toHtmlEscaped(), word.toHtmlEscaped()));
  label->setProperty("status", QString::fromLatin1(look->status));
  label->setToolTip(Q(name) + ": " + word);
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

void StatusIndicators::Show(const LanguageCatalogue& words, const Service& web,
                            const Service& database) {
  // Before start-up has read the names, the ones the installation registers.
  Draw(web_, words, web.name.empty() ? "apacheqx" : web.name,
       webPending_.empty() ? web.status : webPending_);
  Draw(database_, words, database.name.empty() ? "mysqlqx" : database.name,
       databasePending_.empty() ? database.status : databasePending_);
  NameForReaders(words);
}

std::string StatusIndicators::Shown(Server server) const {
  const QLabel* light = server == Server::kWeb ? web_ : database_;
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

}  // namespace qx
