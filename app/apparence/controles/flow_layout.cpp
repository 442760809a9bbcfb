/*
 * _arrange walks the items both to measure and to place them, so the height heightForWidth answers
 * is that of the rows setGeometry makes at the same width. The layout owns its items and deletes
 * them with itself; a hidden widget takes no place in the rows.
 */
#include "flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), _horizontal(horizontalSpacing), _vertical(verticalSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

// value() gives null for an index out of range, which tells Qt's walk through a layout that it has
// reached the end.
QLayoutItem* FlowLayout::itemAt(int index) const { return _items.value(index); }

QLayoutItem* FlowLayout::takeAt(int index) {
  return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return _arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  QSize taille;
  for (const QLayoutItem* item : _items) taille = taille.expandedTo(item->minimumSize());
  const QMargins marges = contentsMargins();
  return taille + QSize(marges.left() + marges.right(), marges.top() + marges.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One row of everything: the width it would like, the height of that row.
  int largeur = 0;
  int hauteur = 0;
  for (const QLayoutItem* item : _items) {
    if (largeur > 0) largeur += _horizontal;
    largeur += item->sizeHint().width();
    hauteur = std::max(hauteur, item->sizeHint().height());
  }
  const QMargins marges = contentsMargins();
  return {largeur + marges.left() + marges.right(), hauteur + marges.top() + marges.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  _arrange(rect, true);
}

int FlowLayout::_arrange(const QRect& rect, bool apply) const {
  const QRect zone = rect.marginsRemoved(contentsMargins());
  int x = zone.x();
  int y = zone.y();
  int hauteurLigne = 0;
  for (QLayoutItem* item : _items) {
    if (item->widget() != nullptr && item->widget()->isHidden()) continue;
    const QSize taille = item->sizeHint();
    // right() is the last pixel inside, hence the + 1. In a zone 100 wide with a spacing of 10,
    // two items of 45 share a row: the second starts at 55 and ends at 100. A row's first item is
    // never wrapped, however wide: that would only leave an empty row.
    if (x > zone.x() && x + taille.width() > zone.right() + 1) {
      x = zone.x();
      y += hauteurLigne + _vertical;
      hauteurLigne = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), taille));
    x += taille.width() + _horizontal;
    hauteurLigne = std::max(hauteurLigne, taille.height());
  }
  const QMargins marges = contentsMargins();
  // Counted from the top of rect, so the upper margin is already in y.
  return y + hauteurLigne - rect.y() + marges.bottom();
}
