/*
 * Places a switch in a labelled row and relays its changes to a callback that can be replaced at
 * any time.
 */
#include "switch_row.h"

#include <QVBoxLayout>

#include "setting_row.h"
#include "toggle_switch.h"

SwitchRow::SwitchRow(const QString& label, bool value, OnChanged onChanged, QWidget* parent)
    : QWidget(parent), _switch(new ToggleSwitch(value)) {
  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  _row = new SettingRow(label, _switch, this);
  colonne->addWidget(_row);
  connect(_switch, &ToggleSwitch::toggledTo, this, [this](bool nouvelle) {
    if (_onChanged) _onChanged(nouvelle);
  });
  // Going through the setter disables the switch from the start when the callback is empty.
  setOnChanged(std::move(onChanged));
}

void SwitchRow::setValue(bool value) { _switch->setValue(value); }

void SwitchRow::setOnChanged(OnChanged onChanged) {
  _onChanged = std::move(onChanged);
  _switch->setEnabled(static_cast<bool>(_onChanged));
}
