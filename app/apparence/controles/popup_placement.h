#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QMenu;
class QWidget;

// Where a pop-up of `size` opens under `anchor` (both in global coordinates) so that it stays in
// `window`: right-aligned with the anchor when the room on its right runs short, above it when
// there is no room below, and pushed inside when it is larger than the room on either side.
QPoint popupPositionInside(const QRect& anchor, QSize size, const QRect& window);

// Moves the menu into its anchor's window each time it opens. Lives as long as the menu.
class PopupInsideWindow : public QObject {
  Q_OBJECT

 public:
  PopupInsideWindow(QMenu& menu, QWidget& anchor);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> _anchor;
};
