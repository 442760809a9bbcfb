#pragma once

class QScrollArea;
class QWidget;

// A scroll area without a frame or horizontal scroll bar that shows the page behind its content.
// While it can scroll, a row of its content that its top or bottom edge cuts through is not shown
// at all: the scroll brings it whole.
QScrollArea* makeClearScrollArea(QWidget* parent);
// QScrollArea::setWidget makes its content fill its background: the page shows through instead.
void setClearContent(QScrollArea* area, QWidget* content);
// The region of the area's viewport that shows whole rows only: the rows are the items of the
// content's vertical layouts, nested ones included, that have no vertical layout of their own.
void showWholeRowsOnly(QScrollArea& area);
