/*
 * Animates a number between 0 and 1, starting each run from the current value so that a reversal
 * midway does not jump.
 */
#include "animated_fraction.h"

AnimatedFraction::AnimatedFraction(QWidget& widget, bool on, int milliseconds) : _value(on ? 1 : 0) {
  _animation.setDuration(milliseconds);
  QObject::connect(&_animation, &QVariantAnimation::valueChanged, &widget, [this, &widget](const QVariant& value) {
    _value = value.toDouble();
    widget.update();
  });
}

void AnimatedFraction::animateTo(bool on) {
  _animation.stop();
  _animation.setStartValue(_value);
  _animation.setEndValue(on ? 1.0 : 0.0);
  _animation.start();
}
