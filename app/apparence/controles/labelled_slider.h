#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class SnappedSlider;
class ThemedText;

// One row: the label (13 pixels, label colour), a slider taking the remaining width, then the value
// text right-aligned in a box of the given width (12.5 pixels, main text colour). The callback gets
// each new snapped value while the handle moves; without one the slider is disabled.
class LabelledSlider : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(double)>;

  LabelledSlider(const QString& label, double value, double minimum, double maximum, int divisions,
                 const QString& valueText, int valueWidth, OnChanged onChanged, QWidget* parent = nullptr);

  void setValue(double value, const QString& valueText);
  void setOnChanged(OnChanged onChanged);
  SnappedSlider* slider() const { return _slider; }
  ThemedText* valueLabel() const { return _valueText; }

 private:
  SnappedSlider* _slider;
  ThemedText* _valueText;
  OnChanged _onChanged;
};
