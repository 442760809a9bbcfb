#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "themed_text.h"

// An explanatory line: the text left-aligned, 10.5 pixels, line height 1.35, wrapped, in the given
// colour or else the hint colour.
class Hint : public ThemedText {
  Q_OBJECT

 public:
  explicit Hint(const QString& text, std::optional<QColor> colour = std::nullopt, QWidget* parent = nullptr);
};
