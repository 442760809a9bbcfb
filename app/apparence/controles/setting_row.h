#pragma once

#include <QString>
#include <QWidget>

class ThemedText;

// One row 34 pixels high: the label at the left (13 pixels, label colour, cut with an ellipsis when
// too long), at least 10 pixels of gap, the control at the right at its own width.
class SettingRow : public QWidget {
  Q_OBJECT

 public:
  SettingRow(const QString& label, QWidget* control, QWidget* parent = nullptr);

  ThemedText* label() const { return _label; }
  QWidget* control() const { return _control; }

 private:
  ThemedText* _label;
  QWidget* _control;
};
