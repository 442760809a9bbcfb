#pragma once

#include <QWidget>

// The product's name in the recorder's header: the mark at 30 pixels, then "ORVANE" in bold
// capitals, filled with a gradient from the page's text colour to the accent.
class Wordmark : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kName = QStringLiteral("ORVANE");

  explicit Wordmark(QWidget* parent = nullptr);

 private:
  class Letters;
};
