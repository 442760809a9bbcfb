#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

#include <app/editeur/modele/formats.h>

// The colours the editor's screens share, for the palette in effect (themeClair), read at each paint.
struct CouleursMontage {
  static QColor accent();
  static QColor fond();        // the page under the panels
  static QColor surface();     // panels and bars
  static QColor sureleve();    // raised neutral buttons
  static QColor ligne();
  static QColor texte();
  static QColor secondaire();
  static QColor erreur();
  static QColor avertissement();
};

// Gives a strip of the editor's warnings (missing files, unreadable projects) its orange tint and
// its text colour, from its object name; `rayon` rounds its corners.
void teinterAvertissement(QWidget& bandeau, int rayon = 0);

// Runs an operation started from a control to its end on its own; whatever it throws is logged under
// `quoi`, never let out of the slot.
void lancerDetache(QCoro::Task<> tache, const char* quoi);

// Tells a waiting coroutine that something ended, or went away before it could: it lives in the
// waiter's frame, so its resumption does not go with the object waited for.
class RelaisFin : public QObject {
  Q_OBJECT

 signals:
  void fini();
};

// How many of those operations have not ended yet (on the GUI thread, where they all run).
int tachesDetacheesEnCours();

// A filled button 34 high: a 16-pixel icon and the label in semibold 12.5, white on the accent when
// `accent`, else on the raised neutral surface; greyed and inert without an action.
class BoutonPanneau : public QAbstractButton {
  Q_OBJECT

 public:
  BoutonPanneau(char32_t icone, const QString& libelle, std::function<void()> action, bool accent = false,
                QWidget* parent = nullptr);

  void fixerAction(std::function<void()> action);
  void fixerLibelle(const QString& libelle);
  bool actif() const { return static_cast<bool>(_action); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  char32_t _icone;
  std::function<void()> _action;
  bool _accent;
  bool _survol = false;
};
