#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class ThemedText;

// A figure: the caption in capitals (9 pixels, bold, letter spacing 0.7, hint colour), 3 pixels of
// space, then the value: 19 pixels bold when big, else 13.5 pixels semi-bold, in the given colour
// or else the main text colour.
class Stat : public QWidget {
  Q_OBJECT

 public:
  Stat(const QString& caption, const QString& value, std::optional<QColor> colour = std::nullopt, bool big = false,
       QWidget* parent = nullptr);

  void setValue(const QString& value);
  void setColour(std::optional<QColor> colour);
  ThemedText* caption() const { return _caption; }
  ThemedText* valueLabel() const { return _value; }

 private:
  ThemedText* _caption;
  ThemedText* _value;
};
