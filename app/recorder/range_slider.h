#pragma once

#include <QWidget>

// A horizontal slider with two handles over [0, maximum]; its track runs 12 pixels in from each
// side. It shows the values it is given: dragging a handle asks for the new pair through `moved`,
// and the owner sets it. The handles never cross: the lower one stops at the upper one and back.
class RangeSlider : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kInset = 12;

  explicit RangeSlider(QWidget* parent = nullptr);

  double maximum() const { return _maximum; }
  double lower() const { return _lower; }
  double upper() const { return _upper; }
  // Each value is held in [0, maximum], and the lower one at or below the upper one.
  void setValues(double maximum, double lower, double upper);

  // The x of a value, and the value at an x, along the track.
  double xOf(double value) const;
  double valueAt(double x) const;

  QSize sizeHint() const override { return {240, 36}; }
  QSize minimumSizeHint() const override { return {60, 36}; }

 signals:
  void moved(double lower, double upper);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Handle { none, lower, upper, undecided };
  void _dragTo(double x);

  double _maximum = 0;
  double _lower = 0;
  double _upper = 0;
  Handle _dragging = Handle::none;
  double _pressX = 0;
};
