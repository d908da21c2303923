#pragma once
// A spinner beside a text field: its arrows step the field's number by one
// within a range, without wrapping around.
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace qx {

class TUpDown : public QWidget {
  Q_OBJECT
 public:
  TUpDown(QLineEdit* buddy, int minimum, int maximum, int position, QWidget* parent = nullptr);

  int Minimum() const { return min_; }
  int Maximum() const { return max_; }
  int Position() const { return position_; }
  // One step up (+1) or down (-1) from the number the field holds.
  void Step(int delta);

 private:
  QLineEdit* buddy_;
  QToolButton* up_;
  QToolButton* down_;
  int min_, max_, position_;
};

// Lets only the digits 0-9 be typed.
void AcceptDigitsOnly(QLineEdit* edit);

}  // namespace qx
