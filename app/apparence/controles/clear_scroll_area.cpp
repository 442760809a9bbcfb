#include "clear_scroll_area.h"

#include <QScrollArea>

QScrollArea* makeClearScrollArea(QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->viewport()->setAutoFillBackground(false);
  return area;
}

void setClearContent(QScrollArea* area, QWidget* content) {
  area->setWidget(content);
  content->setAutoFillBackground(false);
}
