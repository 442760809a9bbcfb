#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class ControleurMontage;
class QHBoxLayout;
class QScrollArea;
class QScrollBar;

// One tool of the contextual tools bar: inert without an action, and then its reason says why.
struct OutilMontage {
  QString icone;  // name in the icon font
  QString nom;
  std::function<void()> action;
  QString raison;
};

// The ten tools for the controller's selection, in their fixed order: Diviser, Supprimer, Dupliquer,
// Vitesse, Volume, Animation, Transition, Effets de clic, Rotation, Détacher l'audio.
std::vector<OutilMontage> calculerOutils(ControleurMontage& c);

// A 19-pixel icon over the tool's name; the tooltip is the name, or the reason when inert.
class BoutonOutilNomme : public QAbstractButton {
  Q_OBJECT

 public:
  explicit BoutonOutilNomme(OutilMontage outil, QWidget* parent = nullptr);
  void fixerOutil(OutilMontage outil);
  const OutilMontage& outil() const { return _outil; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  OutilMontage _outil;
};

// The bar of the ten tools, 54 high, centred, scrolling sideways when narrower than its row (a
// thin bar under the row shows where it stands, the wheel turns it); it follows every change of
// the controller.
class OutilsContextuels : public QWidget {
  Q_OBJECT

 public:
  explicit OutilsContextuels(ControleurMontage& c, QWidget* parent = nullptr);
  BoutonOutilNomme* bouton(const QString& nom) const;
  // How far the row scrolls (0 when it holds whole), and a place within that.
  int defilementMax() const;
  void defiler(int x);

 protected:
  bool eventFilter(QObject* objet, QEvent* evenement) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void _majOutils();

  ControleurMontage& _c;
  std::vector<BoutonOutilNomme*> _boutons;
  QScrollArea* _defilement;
  QScrollBar* _barre;
};
