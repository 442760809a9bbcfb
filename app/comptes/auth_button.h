#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>
#include <functional>

// The full-width button of an account form: filled with the accent, or outlined. While busy it is
// disabled and shows a small white spinner in place of its label.
class AuthButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Style { plein, contour };

  AuthButton(const QString& libelle, std::function<void()> action, Style style = Style::plein,
             QWidget* parent = nullptr);

  bool occupe() const { return _occupe; }
  // An icon of the icon font before the label; none when empty.
  void setIcone(QString icone);
  void setOccupe(bool occupe);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style _style;
  bool _occupe = false;
  QString _icone;
  QVariantAnimation _rotation;
};
