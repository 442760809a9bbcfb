#pragma once

#include <QObject>

class QCoreApplication;
class QMenu;
class QWidget;

// Opens the program's own menu, with the toolkit's entries (cut, copy, paste...) in its words and
// without mnemonics, where a text field would open the toolkit's right-click menu.
class MenusChampsTexte : public QObject {
  Q_OBJECT

 public:
  // Watches every right click of the application, once; lives as long as the application.
  static void install(QCoreApplication& application);
  // The program's menu for `champ` (a line or text editor, or a text editor's viewport) at `point`
  // in its coordinates, to be shown; null for any other widget.
  static QMenu* menuPour(QWidget& champ, QPoint point);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MenusChampsTexte(QObject* parent) : QObject(parent) {}
};
