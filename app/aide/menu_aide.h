#pragma once

#include <QToolButton>

class QAction;
class ThemeOrvane;

// The recorder header's help menu: the help screen, the light/dark switch and the about sheet.
class MenuAide : public QToolButton {
  Q_OBJECT

 public:
  explicit MenuAide(QWidget* parent = nullptr);
  // Over a theme of the caller's; the first form takes ThemeOrvane::instance().
  explicit MenuAide(ThemeOrvane& theme, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The focus ring shows for the keyboard's focus only.
  void focusInEvent(QFocusEvent* event) override;

 private:
  // The labels, icons and colours, computed each time the menu opens.
  void _preparer();

  ThemeOrvane& _theme;
  QAction* _aide;
  QAction* _basculeTheme;
  QAction* _aPropos;
  bool _focusClavier = false;
};
