#pragma once
// Children left to right, wrapping to a new row when the width runs out.
#include <QLayout>
#include <QList>

namespace qx {

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent = nullptr) : QLayout(parent) {}
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    return Arrange(QRect(0, 0, width, 0), Pass::Measure);
  }
  QSize sizeHint() const override { return minimumSize(); }
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Measure only reckons the height the children need; Place also moves them.
  enum class Pass { Measure, Place };
  int Arrange(const QRect& rect, Pass pass) const;
  QList<QLayoutItem*> items_;
};

}  // namespace qx
