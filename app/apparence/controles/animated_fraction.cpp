#include "controles/animated_fraction.h"

AnimatedFraction::AnimatedFraction(QWidget& widget, bool on) : _value(on ? 1 : 0) {
  _animation.setDuration(140);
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
