/*
 * Steps the number in a line edit from two arrow buttons. A click reaches Step, which reads the
 * field's text afresh, clamps the result and writes it to both the field and position_, the
 * fallback for text that is no number.
 */
#include "dialogs/updown.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "base/port_range.h"
#include "dialogs/qt_text.h"

namespace qx {
namespace {

class DigitsValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Empty text skips the loop and is Acceptable, so the field can be cleared. Invalid makes the
  // line edit refuse the change.
  State validate(QString& input, int&) const override {
    for (QChar c : input)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    return Acceptable;
  }
};

}  // namespace

void AcceptDigitsOnly(QLineEdit* edit) {
  // The edit is the validator's parent and deletes it.
  edit->setValidator(new DigitsValidator(edit));
}

TUpDown::TUpDown(QLineEdit* buddy, int minimum, int maximum, int position, QWidget* parent)
    : QWidget(parent), buddy_(buddy), min_(minimum), max_(maximum), position_(position) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  up_ = new QToolButton(this);
  up_->setObjectName("up");
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setObjectName("down");
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    b->setAutoRepeat(true);
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
  }
  setFocusPolicy(Qt::TabFocus);
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::Step(int delta) {
  // The field may hold a typed number outside the range; stepping brings it
  // back inside. A field that holds no number steps from the last position.
  const std::string text = Utf8(buddy_->text());
  // At most nine digits are parsed, so stoll cannot overflow.
  long long current = position_;
  if (!text.empty() && text.size() < 10 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    current = std::stoll(text);
  // With a range of 1 to 100, a typed 500 stepped down gives 499 and lands on 100.
  position_ = static_cast<int>(std::clamp<long long>(current + delta, min_, max_));
  buddy_->setText(QString::number(position_));
}

}  // namespace qx
