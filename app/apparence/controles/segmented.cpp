/*
 * Lays one button per item side by side over a painted rounded strip. A click only reports the
 * button's value through the callback; the selection moves when the owner answers with
 * setSelected, which compares each segment's value with the new one. While painting, a segment
 * uses selection() as a fraction for both its fill and its text colour.
 */
#include "segmented.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "choice_button.h"
#include "panel_colours.h"
#include <app/apparence/polices.h>

namespace {

class Segment : public ChoiceButton {
 public:
  Segment(QVariant value, QString label, bool selected, QWidget* parent)
      : ChoiceButton(std::move(value), selected, parent) {
    setText(std::move(label));
    setFont(Polices::texte(12.5, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  QSize sizeHint() const override {
    const QFontMetricsF mesures(font());
    // Rounded up so the text is not cut, plus 12 pixels on either side: an advance of 40.3 gives a
    // width of 65.
    return {static_cast<int>(std::ceil(mesures.horizontalAdvance(text()))) + 24, 26};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours colours = PanelColours::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A strip that cannot be used now (a form that is sending) shows it.
    if (!isEnabled()) painter.setOpacity(0.45);
    painter.setPen(Qt::NoPen);
    // At 0 the fill is transparent and the strip's background shows through; at 1 it is the plain
    // accent, with white text.
    painter.setBrush(withOpacity(colours.accent, selection()));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    painter.setPen(blend(colours.labelText, Qt::white, selection()));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
  }
};

}  // namespace

Segmented::Segmented(QVariant selected, QList<SegmentedItem> items, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), _selected(std::move(selected)), _onChanged(std::move(onChanged)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(2, 2, 2, 2);
  ligne->setSpacing(0);
  for (auto& item : items) {
    auto* segment = new Segment(item.value, item.label, item.value == _selected, this);
    connect(segment, &QAbstractButton::clicked, this, [this, segment] {
      // The member is read at click time, so a callback replaced later also serves the existing
      // segments, and an empty one is skipped.
      if (_onChanged) _onChanged(segment->value());
    });
    ligne->addWidget(segment);
    _segments.append(segment);
  }
}

void Segmented::setSelected(QVariant selected) {
  _selected = std::move(selected);
  // A value that matches no item deselects every segment.
  for (ChoiceButton* segment : _segments) segment->setSelected(segment->value() == _selected);
}

void Segmented::paintEvent(QPaintEvent*) {
  const PanelColours colours = PanelColours::current();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colours.lines, 1));
  painter.setBrush(colours.pageBackground);
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
