#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class SettingRow;
class ToggleSwitch;

// A SettingRow whose control is an on/off switch. Without a callback the switch is disabled.
class SwitchRow : public QWidget {
  Q_OBJECT

 public:
  using OnChanged = std::function<void(bool)>;

  SwitchRow(const QString& label, bool value, OnChanged onChanged, QWidget* parent = nullptr);

  void setValue(bool value);
  void setOnChanged(OnChanged onChanged);
  ToggleSwitch* toggle() const { return _switch; }
  SettingRow* row() const { return _row; }

 private:
  SettingRow* _row;
  ToggleSwitch* _switch;
  OnChanged _onChanged;
};
