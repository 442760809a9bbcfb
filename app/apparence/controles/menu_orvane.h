#pragma once

#include <QColor>
#include <QMenu>
#include <QString>

// The program's pop-up menu: entries with a 16-pixel icon and a 13-pixel text, their shortcut at the
// right in a smaller grey, headers in grey 11-pixel text and dividers, each at its own height. Every
// menu of the program is one, so that they all look alike. It opens inside its parent's window: it
// opens to the left of or above where it was asked when the room on that side runs short.
class MenuOrvane : public QMenu {
  Q_OBJECT

 public:
  static constexpr int kHauteurEntree = 36;
  static constexpr int kHauteurEntete = 28;
  static constexpr int kHauteurSeparateur = 16;
  static constexpr int kIcone = 16;
  static constexpr double kTexte = 13;
  static constexpr double kPetitTexte = 11;

  // `fond` invalid: the theme's menu colour.
  explicit MenuOrvane(QWidget* parent = nullptr, int hauteurEntree = kHauteurEntree, QColor fond = {});

  // An entry; `icone` is a name of the application's icon font, `raccourci` the key shown at the right.
  QAction* ajouter(const QString& texte, const QString& icone = {}, const QString& raccourci = {});
  QAction* ajouterEntete(const QString& texte);

  int hauteurEntree() const { return _hauteurEntree; }
  QColor fond() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int _hauteurEntree;
  QColor _fond;
};
