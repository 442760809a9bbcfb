#pragma once

#include <QAbstractButton>
#include <QVariant>

#include "animated_fraction.h"

// A tappable item of a choice (a segment, a chip) carrying its value. Its colours move between
// unselected and selected over 140 milliseconds; the pointer shows the hand over it.
class ChoiceButton : public QAbstractButton {
  Q_OBJECT

 public:
  ChoiceButton(QVariant value, bool selected, QWidget* parent = nullptr);

  const QVariant& value() const { return _value; }
  bool selected() const { return _selected; }
  void setSelected(bool selected);

 protected:
  // 0 unselected, 1 selected, moving between them.
  double selection() const { return _selection.value(); }

 private:
  QVariant _value;
  bool _selected;
  AnimatedFraction _selection;
};
