#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A fraction from 0 to 1 that moves to its target over 140 milliseconds (or the given time),
// repainting its widget at each step: the colour fades of the switches, segments, chips and frames.
class AnimatedFraction {
 public:
  AnimatedFraction(QWidget& widget, bool on, int milliseconds = 140);

  double value() const { return _value; }
  void animateTo(bool on);

 private:
  double _value;
  QVariantAnimation _animation;
};
