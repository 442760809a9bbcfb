/*
 * Shows the mark and the name side by side as a block of fixed size. The inner widget measures the
 * name once, when built, and fixes its own size to it; it looks up the gradient's colours at each
 * paint.
 */
#include "recorder_header_view.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include <app/apparence/orvane_mark.h>
#include <app/apparence/polices.h>
#include "recorder_widgets.h"

class Wordmark::Letters : public QWidget {
 public:
  explicit Letters(QWidget* parent) : QWidget(parent) {
    setFont(Polices::texte(19, QFont::Bold, 4.5));
    // Measured after setFont(), since the size depends on that font's weight and letter spacing.
    // Rounding up keeps a width of 101.2 from becoming 101 and cutting the last letter.
    const QFontMetricsF measures(font());
    setFixedSize(static_cast<int>(std::ceil(measures.horizontalAdvance(kName))),
                 static_cast<int>(std::ceil(measures.height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width(), 0);
    fill.setColorAt(0, RecorderColours::text());
    fill.setColorAt(1, RecorderColours::accent());
    // Text is drawn with the pen, not the brush, so the gradient has to be the pen's brush to
    // colour the letters.
    painter.setPen(QPen(QBrush(fill), 0));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, kName);
  }
};

Wordmark::Wordmark(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(11);
  row->addWidget(new OrvaneMark(30, this), 0, Qt::AlignVCenter);
  row->addWidget(new Letters(this), 0, Qt::AlignVCenter);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
