/*
 * Moves a menu into its anchor's window when it is shown: the event filter gathers the rectangles
 * in global coordinates and the placement function works on them alone.
 */
#include "popup_placement.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>
#include <algorithm>

QPoint popupPositionInside(const QRect& anchor, QSize size, const QRect& window) {
  int x = anchor.left();
  // QRect::right() is left + width - 1, hence the + 1 to get the true edge.
  if (x + size.width() > window.right() + 1) x = anchor.right() + 1 - size.width();
  // The outer max makes the left edge win when the pop-up is wider than the window.
  x = std::max(window.left(), std::min(x, window.right() + 1 - size.width()));
  int y = anchor.bottom() + 1;
  if (y + size.height() > window.bottom() + 1 && anchor.top() - size.height() >= window.top()) {
    y = anchor.top() - size.height();
  }
  y = std::max(window.top(), std::min(y, window.bottom() + 1 - size.height()));
  return {x, y};
}

PopupInsideWindow::PopupInsideWindow(QMenu& menu, QWidget& anchor) : QObject(&menu), _anchor(&anchor) {
  menu.installEventFilter(this);
}

bool PopupInsideWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && _anchor) {
    auto* menu = static_cast<QMenu*>(watched);
    const QWidget* window = _anchor->window();
    const QRect anchor(_anchor->mapToGlobal(QPoint(0, 0)), _anchor->size());
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    menu->move(popupPositionInside(anchor, menu->sizeHint().expandedTo(menu->size()), inside));
  }
  return false;
}
