#pragma once

#include <QAbstractButton>
#include <QTimer>

#include "animated_fraction.h"

// An on/off switch 26 pixels high whose active track is the accent. It shows the value it is
// given: a click asks for the other value through `toggledTo`, and the owner sets it. While the
// owner says the other value is pending, the handle stands on that side with a turning mark.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ToggleSwitch(bool value, QWidget* parent = nullptr);

  bool value() const { return _value; }
  void setValue(bool value);
  bool pending() const { return _pending; }
  void setPending(bool pending);
  QSize sizeHint() const override;

 signals:
  void toggledTo(bool value);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  bool _value;
  bool _pending = false;
  AnimatedFraction _position;  // 0 off, 1 on, moving between them
  QTimer _tour;                // turns the pending mark
  int _angle = 0;
};
