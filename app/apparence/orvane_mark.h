#pragma once

#include <QWidget>

// The product mark at a given size in logical pixels, in the accent of the palette in effect.
class OrvaneMark : public QWidget {
  Q_OBJECT
 public:
  explicit OrvaneMark(double size, QWidget* parent = nullptr);

  double markSize() const { return _size; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _size;
};
