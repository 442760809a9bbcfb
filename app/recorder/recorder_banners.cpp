/*
 * Draws the rounded, tinted message boxes of the recorder and builds its error and notice
 * variants. The base constructor makes a column whose first line is a row of icon and message; the
 * notice then adds its close button to that row and its diagnostics button below, so it relies on
 * the base having built both layouts. Colours travel as functions, and painting calls them afresh,
 * so a box follows a change of theme at its next repaint.
 */
#include "recorder_banners.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include "recorder_widgets.h"

Banner::Banner(char32_t icon, Colour colour, double fill, QWidget* parent)
    : QWidget(parent), _colour(std::move(colour)), _fill(fill) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(14, 11, 10, 11);
  _column->setSpacing(4);
  _row = new QHBoxLayout();
  _row->setSpacing(10);
  _row->addWidget(makeGlyph(icon, 16, _colour, this), 0, Qt::AlignTop);
  _message = new ThemedText(QString(), Polices::texte(12), [] { return RecorderColours::text(); }, this);
  _message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  _message->setWrapped(1.4);
  // The stretch gives the message all the width that the icon, and in a notice the close button,
  // leave free.
  _row->addWidget(_message, 1);
  _column->addLayout(_row);
}

QString Banner::message() const { return _message->text(); }

void Banner::setMessage(const QString& message) { _message->setText(message); }

void Banner::paintEvent(QPaintEvent*) {
  const QColor colour = _colour();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(withOpacity(colour, 0.35), 1));
  painter.setBrush(withOpacity(colour, _fill));
  // The half-pixel inset puts the middle of the 1-pixel outline on pixel centres; on the bare
  // rectangle half of the stroke would fall outside the widget and be clipped.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

ErrorBanner::ErrorBanner(QWidget* parent)
    : Banner(Icones::code(u"error"), [] { return RecorderColours::error(); }, 0.12, parent) {}

NoticeBanner::NoticeBanner(std::function<void()> hide, std::function<void()> diagnostics, QWidget* parent)
    : Banner(Icones::code(u"info"), [] { return RecorderColours::warning(); }, 0.10, parent) {
  _hide = new RecorderButton(RecorderButton::Kind::text, QString(), Icones::code(u"close"),
                             [] { return RecorderColours::secondary(); }, this);
  _hide->setIconPixels(16);
  _hide->setToolTip(QStringLiteral("Masquer"));
  row()->addWidget(_hide, 0, Qt::AlignTop);
  // Calling an empty std::function throws, so a notice built without this callback ignores the
  // click.
  connect(_hide, &QAbstractButton::clicked, this, [hide = std::move(hide)] {
    if (hide) hide();
  });
  _diagnostics = new RecorderButton(RecorderButton::Kind::text, QStringLiteral("Voir le diagnostic"),
                                    Icones::code(u"description"), [] { return RecorderColours::warning(); }, this);
  column()->addWidget(_diagnostics, 0, Qt::AlignLeft);
  connect(_diagnostics, &QAbstractButton::clicked, this, [diagnostics = std::move(diagnostics)] {
    if (diagnostics) diagnostics();
  });
}
