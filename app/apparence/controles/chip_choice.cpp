/*
 * Builds one button per item in a wrapping layout and paints each as a rounded chip whose colours
 * follow its selection fraction. A click only reports the chip's value; the owner answers through
 * setSelected, which passes the new state to the chips and starts their fades.
 */
#include "chip_choice.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "choice_button.h"
#include "flow_layout.h"
#include "panel_colours.h"
#include <app/apparence/polices.h>

namespace {

constexpr double kPaddingX = 12;
constexpr double kPaddingY = 7;
constexpr double kGap = 1;

class Chip : public ChoiceButton {
 public:
  Chip(const ChipItem& item, bool selected, QWidget* parent)
      : ChoiceButton(item.value, selected, parent),
        _subLabel(item.subLabel),
        _labelFont(Polices::texte(12.5, QFont::DemiBold)),
        _subFont(Polices::texte(10)) {
    setText(item.label);
  }

  // A label 40 wide and 15 high with no second line gives 64 by 29 once the padding is added on
  // both sides. Sizes are rounded up so that text is not cut.
  QSize sizeHint() const override {
    const QFontMetricsF label(_labelFont);
    double largeur = label.horizontalAdvance(text());
    double hauteur = label.height();
    if (!_subLabel.isEmpty()) {
      const QFontMetricsF sub(_subFont);
      largeur = std::max(largeur, sub.horizontalAdvance(_subLabel));
      hauteur += kGap + sub.height();
    }
    return {static_cast<int>(std::ceil(largeur + 2 * kPaddingX)), static_cast<int>(std::ceil(hauteur + 2 * kPaddingY))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const PanelColours colours = PanelColours::current();
    const double t = selection();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(blend(colours.lines, colours.accent, t), 1));
    painter.setBrush(blend(colours.pageBackground, colours.accent, t));
    // The half pixel inset centres the 1 pixel border on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);

    const QFontMetricsF label(_labelFont);
    const QRectF interieur = QRectF(rect()).adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    painter.setFont(_labelFont);
    painter.setPen(blend(colours.labelText, Qt::white, t));
    painter.drawText(QRectF(interieur.left(), interieur.top(), interieur.width(), label.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    if (_subLabel.isEmpty()) return;
    painter.setFont(_subFont);
    painter.setPen(blend(colours.hintText, withOpacity(Qt::white, 0.78), t));
    painter.drawText(QRectF(interieur.left(), interieur.top() + label.height() + kGap, interieur.width(),
                            QFontMetricsF(_subFont).height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _subLabel);
  }

 private:
  QString _subLabel;
  QFont _labelFont;
  QFont _subFont;
};

}  // namespace

ChipChoice::ChipChoice(QVariant selected, QList<ChipItem> items, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), _selected(std::move(selected)), _onChanged(std::move(onChanged)) {
  auto* flux = new FlowLayout(6, 6, this);
  QSizePolicy politique(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Wrapping makes the height depend on the width, and the parent layout asks for that only when
  // the policy says so.
  politique.setHeightForWidth(true);
  setSizePolicy(politique);
  for (const auto& item : items) {
    auto* chip = new Chip(item, item.value == _selected, this);
    connect(chip, &QAbstractButton::clicked, this, [this, chip] {
      // The callback is read at each click, so one set later also serves the chips already built.
      if (_onChanged) _onChanged(chip->value());
    });
    flux->addWidget(chip);
    _chips.append(chip);
  }
}

void ChipChoice::setSelected(QVariant selected) {
  _selected = std::move(selected);
  // Chips with equal values light up together, and a value that matches none leaves the row
  // unselected.
  for (ChoiceButton* chip : _chips) chip->setSelected(chip->value() == _selected);
}
