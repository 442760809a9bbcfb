#pragma once

#include <QAbstractButton>
#include <QRegularExpression>
#include <QString>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <optional>

#include <app/apparence/theme_orvane.h>

class QLineEdit;
class ThemedText;

// The e-mail rule of every account form: the trimmed text must look like an address.
std::optional<QString> validateEmail(const QString& texte);

// Keeps only the characters that match `permis`, then at most `longueurMax` UTF-16 units of them
// (0: no limit), so that a pasted "12 34 56" becomes "123456" rather than being refused.
class FiltreSaisie : public QValidator {
  Q_OBJECT
 public:
  using Permis = std::function<bool(char32_t)>;
  FiltreSaisie(QRegularExpression permis, int longueurMax, QObject* parent = nullptr);
  FiltreSaisie(Permis permis, int longueurMax, QObject* parent = nullptr);
  State validate(QString& texte, int& position) const override;

 private:
  Permis _permis;
  int _longueurMax;
};

// A person's name as the service keeps it: at most this many UTF-16 units.
inline constexpr int kLongueurNomMax = 100;
// Characters a name never holds: controls (tabs, line breaks), formatting marks (zero-width,
// direction marks and embeddings) and line or paragraph separators.
bool caractereDeNom(char32_t caractere);


// A round icon button inside a field (the eye that shows or hides a password).
class BoutonChamp : public QAbstractButton {
  Q_OBJECT
 public:
  BoutonChamp(QString icone, QWidget* parent = nullptr);
  void setIcone(QString icone);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icone;
};

// One text input of an account form, in a rounded box with a leading icon; the rule's message shows
// under the box after a validation.
class AuthField : public QWidget, public Reconstructible {
  Q_OBJECT

 public:
  enum class Clavier { texte, email, nombre, telephone };
  using Regle = std::function<std::optional<QString>(const QString&)>;

  struct Options {
    QString indice;  // the hint shown while empty
    QString icone;   // the icon's name, none when empty
    bool masque = false;
    Clavier clavier = Clavier::texte;
    Regle regle;
    std::function<void()> surEntree;
    // Characters let in, and how many at most.
    std::optional<QRegularExpression> permis;
    // The same as a test on each character, when no expression is given.
    std::function<bool(char32_t)> filtre;
    int longueurMax = 0;
    bool grand = false;  // the large centred code field
  };

  // The e-mail field of the account forms: example address, mail icon, e-mail keyboard, validateEmail.
  static Options optionsEmail();

  explicit AuthField(Options options, QWidget* parent = nullptr);

  QLineEdit* saisie() const { return _saisie; }
  QString texte() const;
  void setTexte(const QString& texte);

  bool masque() const;
  void setMasque(bool masque);
  // Adds the eye button that shows or hides the text; with `infobulles` it says "Afficher" while the
  // text is hidden and "Masquer" while it is shown. `apres` runs after each switch.
  BoutonChamp* ajouterOeil(bool infobulles, std::function<void()> apres = {});

  // Runs the rule: shows its message under the field, or clears it. True when there is none.
  bool valider();
  // The message shown under the field, "" when none.
  QString message() const;

  void reconstruire() override;

 protected:
  bool eventFilter(QObject* objet, QEvent* evenement) override;

 private:
  class Boite;

  Options _options;
  Boite* _boite;
  QLineEdit* _saisie;
  BoutonChamp* _oeil = nullptr;
  ThemedText* _message;
};

// The options of a first or last name field: characters a name never holds are dropped as they
// come in, pasted text included, and the length is bounded.
AuthField::Options optionsNom(QString indice, QString icone, AuthField::Regle regle);
