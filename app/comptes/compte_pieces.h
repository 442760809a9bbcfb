#pragma once

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <app/apparence/theme_orvane.h>

class QVBoxLayout;
class ThemedText;

// The colours the account pages read at each paint, for the palette in effect (themeClair).
struct CouleursCompte {
  static QColor accent();
  static QColor texte();
  static QColor discret();    // muted text
  static QColor erreur();
  static QColor succes();     // green
  static QColor attention();  // warning orange
  static QColor bordure();
  static QColor surface();    // cards
  static QColor page();
};

// A page of its own on the navigator: a title bar with the back button (it pops the page), over a
// centred scrolling column at most `largeurMax` wide.
class PageTitree : public QWidget {
  Q_OBJECT

 public:
  PageTitree(const QString& titre, int largeurMax, QWidget* parent = nullptr);

  QVBoxLayout* colonne() const { return _colonne; }
  QAbstractButton* retour() const { return _retour; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractButton* _retour;
  QVBoxLayout* _colonne;
};

// A text the user can select, in a colour read at each rebuild; wrapped, with an optional line
// height.
class TexteSelectionnable : public QLabel, public Reconstructible {
  Q_OBJECT

 public:
  using Couleur = std::function<QColor()>;
  TexteSelectionnable(QFont police, Couleur couleur, QWidget* parent = nullptr);

  void setTexte(const QString& texte);
  QString texte() const { return _texte; }
  void setCouleur(Couleur couleur);
  void setHauteurLigne(double hauteur);
  void reconstruire() override;

 private:
  QString _texte;
  Couleur _couleur;
  double _hauteurLigne = 0;
};

// A titled card: the title upper-cased in a small bold letter-spaced caption, then its rows at the
// card's width; rounded corners and a thin border.
class Carte : public QWidget {
  Q_OBJECT

 public:
  explicit Carte(const QString& titre, QWidget* parent = nullptr);
  QVBoxLayout* lignes() const { return _lignes; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* _lignes;
};

// A dense, filled and outlined one-line text field with its label above.
class Champ : public QWidget, public Reconstructible {
  Q_OBJECT

 public:
  explicit Champ(const QString& libelle, QWidget* parent = nullptr);
  QLineEdit* saisie() const { return _saisie; }
  QString libelle() const;
  void reconstruire() override;

 private:
  ThemedText* _libelle;
  QLineEdit* _saisie;
};

// Passes a dialog's answer on to whoever waits for it: it outlives the dialog, so the answer its
// destructor gives still arrives.
class RelaisReponse : public QObject {
  Q_OBJECT

 signals:
  void reponse(std::optional<bool> valeur);
};

// A modal dialog in the window of `contexte`, in the palette in effect: an optional icon, a title, the
// given content and the buttons added to it. `attendre` completes when it closes.
class DialogueOrvane : public QDialog {
  Q_OBJECT

 public:
  DialogueOrvane(QWidget* contexte, const QString& titre, const QString& icone = {});
  ~DialogueOrvane() override;

  QVBoxLayout* contenu() const { return _contenu; }
  // A text button that closes with `resultat`; none: closes without a value.
  QAbstractButton* ajouterBouton(const QString& libelle, std::optional<bool> resultat, bool plein = false,
                                 const QString& icone = {});
  // A button that does what it is given and leaves the dialog open.
  QAbstractButton* ajouterAction(const QString& libelle, std::function<void()> action, bool plein = false);

  // true or false from the buttons, none when closed otherwise (Esc, the window going away).
  static QCoro::Task<std::optional<bool>> attendre(DialogueOrvane* dialogue);

  // Takes the height its content needs, at its fixed width when it has one: every wrapped text then
  // has room for all its lines.
  void ajuster();

 signals:
  void reponse(std::optional<bool> valeur);

 protected:
  void reject() override;
  // Closes with the value, as a button does.
  void repondre(std::optional<bool> valeur) { _repondre(valeur); }

 private:
  QVBoxLayout* _contenu;
  QWidget* _boutons;
  bool _repondu = false;
  std::shared_ptr<bool> _vivant = std::make_shared<bool>(true);

  void _repondre(std::optional<bool> valeur);
};

// Makes a filled or outlined button's palette-aware look: the account pages' three kinds.
QAbstractButton* boutonTexte(const QString& libelle, const QString& icone, std::function<QColor()> couleur,
                             std::function<void()> action, QWidget* parent = nullptr);
