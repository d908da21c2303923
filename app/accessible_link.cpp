/*
 * Gives click labels a link interface in Qt's accessibility system. Once the factory is installed,
 * Qt calls it with a class name and an object, and gets an interface back only for a ClickLabel. A
 * press through that interface emits the same clicked() signal a mouse click does, so both reach
 * the same slots.
 */
#include "app/accessible_link.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "app/click_label.h"

namespace qx {
namespace {

class AccessibleLink : public QAccessibleWidget {
 public:
  explicit AccessibleLink(ClickLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    if (t != QAccessible::Name) return QAccessibleWidget::text(t);
    // A name set on the widget wins over the text it shows.
    const QString name = widget()->accessibleName();
    return name.isEmpty() ? label()->text() : name;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.linked = true;
    return s;
  }

  QStringList actionNames() const override {
    return QAccessibleWidget::actionNames() << pressAction();
  }

  void doAction(const QString& action) override {
    // Pressed by a reader as a click would: a disabled link does nothing.
    if (action == pressAction()) {
      if (label()->isEnabled()) emit label()->clicked();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  // The cast holds because the constructor takes nothing but a ClickLabel.
  ClickLabel* label() const { return static_cast<ClickLabel*>(widget()); }
};

QAccessibleInterface* LinkFactory(const QString& key, QObject* object) {
  if (key == QLatin1String(ClickLabel::staticMetaObject.className()))
    if (auto* label = qobject_cast<ClickLabel*>(object)) return new AccessibleLink(label);
  // Null lets Qt go on to its other factories.
  return nullptr;
}

}  // namespace

void InstallAccessibleLinks() {
  static const bool installed = [] {
    QAccessible::installFactory(LinkFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace qx
