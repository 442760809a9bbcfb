/*
 * Builds the row and relays the slider's moves to one replaceable callback. The value text does
 * not follow the slider by itself: the caller gives it with the value through setValue.
 */
#include "labelled_slider.h"

#include <QHBoxLayout>

#include "panel_colours.h"
#include "snapped_slider.h"
#include "themed_text.h"
#include <app/apparence/polices.h>

LabelledSlider::LabelledSlider(const QString& label, double value, double minimum, double maximum, int divisions,
                               const QString& valueText, int valueWidth, OnChanged onChanged, QWidget* parent)
    : QWidget(parent) {
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(0, 0, 0, 0);
  ligne->setSpacing(8);
  auto* libelle = new ThemedText(label, Polices::texte(13), [] { return PanelColours::current().labelText; }, this);
  _slider = new SnappedSlider(value, minimum, maximum, divisions, this);
  _valueText = new ThemedText(valueText, Polices::texte(12.5), [] { return PanelColours::current().mainText; }, this);
  _valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _valueText->setFixedWidth(valueWidth);
  ligne->addWidget(libelle);
  ligne->addWidget(_slider, 1);
  ligne->addWidget(_valueText);
  // The lambda reads _onChanged at each move, so setOnChanged can replace the callback without
  // connecting again.
  connect(_slider, &SnappedSlider::moved, this, [this](double nouvelle) {
    if (_onChanged) _onChanged(nouvelle);
  });
  // Comes after the slider is made, since setOnChanged also enables or disables it.
  setOnChanged(std::move(onChanged));
}

void LabelledSlider::setValue(double value, const QString& valueText) {
  _slider->setValue(value);
  _valueText->setText(valueText);
}

void LabelledSlider::setOnChanged(OnChanged onChanged) {
  _onChanged = std::move(onChanged);
  _slider->setEnabled(static_cast<bool>(_onChanged));
}
