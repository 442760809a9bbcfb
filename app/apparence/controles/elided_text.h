#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Keeps a label's or a button's one line cut with an ellipsis to the room the widget has after every
// layout: the whole text stays here and the shown one is made again at each resize. Owned by the widget.
class ElidedText : public QObject {
 public:
  // `suffix` is shown whole after the text; `padding` is what the widget's style takes around it.
  explicit ElidedText(QWidget& widget, Qt::TextElideMode mode = Qt::ElideRight, QString suffix = {}, int padding = 0);

  void setText(const QString& text);
  const QString& text() const { return _text; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _show();

  QWidget& _widget;
  Qt::TextElideMode _mode;
  QString _suffix;
  int _padding;
  QString _text;
};
