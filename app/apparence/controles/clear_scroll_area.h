#pragma once

class QScrollArea;
class QWidget;

// A scroll area without a frame or horizontal scroll bar that shows the page behind its content.
QScrollArea* makeClearScrollArea(QWidget* parent);
// QScrollArea::setWidget makes its content fill its background: the page shows through instead.
void setClearContent(QScrollArea* area, QWidget* content);
