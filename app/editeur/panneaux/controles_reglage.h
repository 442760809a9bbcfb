#pragma once

#include <app/apparence/controles/themed_text.h>

#include <QAbstractButton>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QVBoxLayout;
class SnappedSlider;
class ToggleSwitch;

// The setting controls of the editor's panels. Each one shows the value it is given and reports
// the user's changes through its callbacks; its owner gives it a new value after every change of
// the project, in place, so that a control being used is never replaced under the pointer.

// The clip sections' drop-down list: dense, its entries in 12 points, in the box and in its pop-up.
QComboBox* listeDeroulante(QWidget* parent = nullptr);

// A labelled slider row: the label in a 78-pixel column, the slider, the value text in a 50-pixel
// column. `surChange` gets every movement, `surFin` the release.
class Curseur : public QWidget {
  Q_OBJECT

 public:
  Curseur(const QString& intitule, double min, double max, int divisions, std::function<void(double)> surChange,
          std::function<void()> surFin, QWidget* parent = nullptr);

  // The thumb shows `valeur` kept within the range; the text tells the real value.
  void afficher(double valeur, const QString& texteValeur);
  // A new range, continuous. During a drag it waits for the release, so that the thumb stays
  // under the pointer.
  void borner(double min, double max);
  double minimum() const { return _min; }
  double maximum() const { return _max; }
  SnappedSlider* glissiere() const { return _glissiere; }
  QString texteValeur() const;

 protected:
  bool eventFilter(QObject* objet, QEvent* evenement) override;

 private:
  SnappedSlider* _glissiere;
  ThemedText* _valeur;
  double _min;
  double _max;
  bool _enCours = false;
  std::optional<std::pair<double, double>> _bornesEnAttente;
  std::function<void(double)> _surChange;
  std::function<void()> _surFin;
};

// A titled group: the title in small capitals, then its rows at full width, 14 pixels below.
class Groupe : public QWidget {
  Q_OBJECT

 public:
  explicit Groupe(const QString& titre, QWidget* parent = nullptr);
  void ajouter(QWidget* enfant);
  void ajouterEspace(int pixels);
  QString titre() const { return _titre; }

 private:
  QString _titre;
  QVBoxLayout* _pile;
};

// A label taking the free width and a control at its right.
class Ligne : public QWidget {
  Q_OBJECT

 public:
  Ligne(const QString& intitule, QWidget* controle, QWidget* parent = nullptr);
  QLabel* valeur() const;  // the control when it is a label (the information rows)
  QString intitule() const { return _intitule; }

 private:
  QString _intitule;
  QWidget* _controle;
};

// The twelve swatches of the palette.
class Nuancier : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::array<std::uint32_t, 12> kCouleurs = {
      0xFFFFFFFF, 0xFF000000, 0xFF9A9AA8, 0xFFFF453A, 0xFFFF9F0A, 0xFFFFD60A,
      0xFF32D74B, 0xFF64D2FF, 0xFF0A84FF, 0xFF7C5CFF, 0xFFBF5AF2, 0xFFFF375F};

  // The swatch ringed for `couleur`: the one of the same red, green and blue; -1 when none.
  static int indiceDe(std::int64_t couleur);
  // What a tap on swatch `indice` chooses: its colour, opaque unless `garderAlpha` keeps the
  // transparency of `couleur`.
  static std::int64_t choix(std::int64_t couleur, int indice, bool garderAlpha);

  Nuancier(std::int64_t couleur, bool garderAlpha, std::function<void(std::int64_t)> surChoix,
           QWidget* parent = nullptr);
  void fixerCouleur(std::int64_t couleur);
  std::int64_t couleur() const { return _couleur; }
  int indiceEntoure() const { return indiceDe(_couleur); }
  QAbstractButton* pastille(int indice) const { return _pastilles[std::size_t(indice)]; }

 private:
  std::int64_t _couleur;
  bool _garderAlpha;
  std::function<void(std::int64_t)> _surChoix;
  std::array<QAbstractButton*, 12> _pastilles{};
};

// The switch of the panels, 24 pixels high.
class Interrupteur : public QWidget {
  Q_OBJECT

 public:
  Interrupteur(bool valeur, std::function<void(bool)> surChange, QWidget* parent = nullptr);
  void fixer(bool valeur);
  bool valeur() const;
  // The other value was asked for and is on its way.
  void fixerEnAttente(bool enAttente);
  ToggleSwitch* bouton() const { return _bouton; }

 private:
  ToggleSwitch* _bouton;
};

// A 34 × 30 icon toggle; lit with the accent while active. `pivote` turns the icon a quarter turn.
class Petit : public QAbstractButton {
  Q_OBJECT

 public:
  Petit(char32_t icone, const QString& infobulle, std::function<void()> surClic, bool pivote = false,
        QWidget* parent = nullptr);
  void fixerActif(bool actif);
  bool actif() const { return _actif; }
  QSize sizeHint() const override { return {34, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t _icone;
  bool _pivote;
  bool _actif = false;
};

// A filled action button of the panels, 34 high: accent or neutral.
class BoutonAction : public QAbstractButton {
  Q_OBJECT

 public:
  BoutonAction(char32_t icone, const QString& libelle, std::function<void()> action, bool accent,
               QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char32_t _icone;
  bool _accent;
};

// A thin bar of the panels, 5 pixels high with rounded ends: the fraction in the accent, or, while
// the fraction is not above 0, a stretch running along it.
class BarreProgression : public QWidget {
  Q_OBJECT

 public:
  explicit BarreProgression(QWidget* parent = nullptr);
  void fixer(double fraction);
  double fraction() const { return _fraction; }
  bool indeterminee() const { return _fraction <= 0; }
  QSize sizeHint() const override { return {100, 5}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _suivreCourse();

  double _fraction = 0;
  QVariantAnimation _course;
};

// Numbers with a decimal comma: 100 × `fraction` with one decimal and " %".
QString textePourcent(double fraction);
// 100 × `fraction` rounded to a whole number, and " %".
QString pourcentEntier(double fraction);

// One line of text. Accented capitals rise above the font's ascent, which is all the height a line
// gets by default: the room is added above and below, so that "DURÉE" keeps its accent.
ThemedText* texteSurUneLigne(const QString& texte, const QFont& police, ThemedText::Colour couleur,
                             QWidget* parent = nullptr);
