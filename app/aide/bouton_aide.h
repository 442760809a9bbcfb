#pragma once

#include <QAbstractButton>

// The round help button (42 x 42) that opens the about sheet from the screen that shows it.
class BoutonAide : public QAbstractButton {
  Q_OBJECT

 public:
  explicit BoutonAide(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The focus ring shows for the keyboard's focus only.
  void focusInEvent(QFocusEvent* event) override;

 private:
  bool _focusClavier = false;
};
