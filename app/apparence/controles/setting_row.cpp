/*
 * Puts a label and an optional control in one row of fixed height, the label taking the width that
 * the control leaves.
 */
#include "setting_row.h"

#include <QHBoxLayout>

#include "panel_colours.h"
#include "themed_text.h"
#include <app/apparence/polices.h>

SettingRow::SettingRow(const QString& label, QWidget* control, QWidget* parent) : QWidget(parent), _control(control) {
  setFixedHeight(34);
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(0, 0, 0, 0);
  ligne->setSpacing(10);
  _label = new ThemedText(label, Polices::texte(13), [] { return PanelColours::current().labelText; }, this);
  _label->setElided(true);
  ligne->addWidget(_label, 1);
  // With a null control the row holds the label alone, and control() returns null.
  if (_control != nullptr) {
    // The control keeps its width; the label gives way.
    _control->setSizePolicy(QSizePolicy::Fixed, _control->sizePolicy().verticalPolicy());
    ligne->addWidget(_control, 0, Qt::AlignRight | Qt::AlignVCenter);
  }
}
