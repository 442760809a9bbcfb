#pragma once

#include <QWidget>
#include <memory>

class BoutonAide;
class QBoxLayout;
class QScrollArea;

// The page of every account form: a soft accent glow from the top, the form centred and scrollable
// at most 430 pixels wide, and the help button 16 pixels from the bottom and right edges.
class AuthShell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLargeurMax = 430;

  explicit AuthShell(std::unique_ptr<QWidget> formulaire, QWidget* parent = nullptr);

  QWidget* formulaire() const { return _formulaire; }
  BoutonAide* boutonAide() const { return _aide; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void _placerAide();

  QWidget* _formulaire;
  QScrollArea* _defilement;
  BoutonAide* _aide;
  QBoxLayout* _colonne;
};
