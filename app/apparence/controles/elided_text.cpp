/*
 * Fits a text to its widget's width: setText, a resize and a font change all go through _show,
 * which cuts the stored whole text again, so a wider widget gets its letters back.
 */
#include "elided_text.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

ElidedText::ElidedText(QWidget& widget, Qt::TextElideMode mode, QString suffix, int padding)
    : QObject(&widget), _widget(widget), _mode(mode), _suffix(std::move(suffix)), _padding(padding) {
  widget.installEventFilter(this);
}

void ElidedText::setText(const QString& text) {
  _text = text;
  _show();
}

bool ElidedText::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &_widget && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange)) _show();
  return false;
}

void ElidedText::_show() {
  const QFontMetrics metrics(_widget.font());
  // Contents 200 wide, a padding of 10 and a suffix of 30 leave 160; the floor of 0 covers a
  // widget too narrow for them.
  const int room = std::max(0, _widget.contentsRect().width() - _padding - metrics.horizontalAdvance(_suffix));
  const QString shown = metrics.elidedText(_text, _mode, room) + _suffix;
  if (auto* label = qobject_cast<QLabel*>(&_widget)) {
    label->setText(shown);
  } else if (auto* button = qobject_cast<QAbstractButton*>(&_widget)) {
    button->setText(shown);
  }
}
