#pragma once

#include <QVariantAnimation>
#include <QWidget>

// A small circular progress indicator in the accent colour that turns while it is shown.
class Spinner : public QWidget {
  Q_OBJECT

 public:
  explicit Spinner(int diameter = 22, double stroke = 2, QWidget* parent = nullptr);

  QSize sizeHint() const override { return {_diameter, _diameter}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int _diameter;
  double _stroke;
  QVariantAnimation _turn;
};
