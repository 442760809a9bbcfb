#pragma once

#include <QWidget>

// A horizontal slider over real values, snapped to a number of divisions (continuous when there
// are none). It shows the value it is given: moving the handle asks for each new snapped value
// through `moved`, and the owner sets it.
class SnappedSlider : public QWidget {
  Q_OBJECT

 public:
  SnappedSlider(double value, double minimum, double maximum, int divisions, QWidget* parent = nullptr);

  double value() const { return _value; }
  void setValue(double value);
  void setRange(double minimum, double maximum, int divisions);
  // The value at a point along the slider, snapped.
  double valueAt(double x) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void moved(double value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double _snap(double value) const;
  double _fraction() const;
  void _ask(double value);

  double _value;
  double _minimum;
  double _maximum;
  int _divisions;
  bool _dragging = false;
};
