/*
 * One filter on the application judges each new widget press and keeps the verdict in _dropping.
 * Parents' copies, the double click and the release obey it until no button is held. _last is the
 * press a new one is compared with, _current the press already judged.
 */
#include "double_click_guard.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

void DoubleClickGuard::install(QCoreApplication& application) {
  if (application.findChild<DoubleClickGuard*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
  auto* guard = new DoubleClickGuard(&application);  // owned by the application
  application.installEventFilter(guard);
}

bool DoubleClickGuard::_dropsPress(QWidget* target, const QMouseEvent& press) {
  const quint64 time = press.timestamp();
  const QPoint global = press.globalPosition().toPoint();
  // The times are unsigned, so the order is checked before the subtraction, which would otherwise
  // wrap. With an interval of 400, a press at 1000 is followed by one at 1399 but not by one at
  // 1400.
  const bool follows = _last && _last->button == press.button() && time >= _last->time &&
                       time - _last->time < static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                       (global - _last->global).manhattanLength() <= QGuiApplication::styleHints()->mouseDoubleClickDistance() * 2;
  // The stored target turns null when its widget is destroyed, so it still differs from the new
  // one.
  if (follows && _last->target != target) {
    // A third press starts afresh.
    _last.reset();
    return true;
  }
  _last = Press{target, time, global, press.button()};
  return false;
}

bool DoubleClickGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      // Qt hands the press to the window object before the widget: judging it there would record
      // the wrong target.
      if (!watched->isWidgetType()) return false;
      const auto& press = static_cast<const QMouseEvent&>(*event);
      // A press that its widget passes on to the parents is the same press, although Qt hands each
      // parent a copy: it is known by its time and place.
      const QPoint global = press.globalPosition().toPoint();
      if (_current && press.timestamp() == _current->time && global == _current->global) return _dropping;
      _current = Seen{press.timestamp(), global};
      _dropping = _dropsPress(static_cast<QWidget*>(watched), press);
      return _dropping;
    }
    case QEvent::MouseButtonDblClick:
      return _dropping && watched->isWidgetType();
    case QEvent::MouseButtonRelease:
      if (!_dropping || !watched->isWidgetType()) return false;
      // On a release, buttons() no longer holds the released one, so the verdict lasts until the
      // last button is up.
      if (static_cast<const QMouseEvent&>(*event).buttons() == Qt::NoButton) {
        _dropping = false;
        _current.reset();
      }
      return true;
    default:
      return false;
  }
}
