#pragma once

#include <app/editeur/modele/element.h>
#include <app/editeur/modele/style_texte.h>

#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ChipChoice;
class ControleurMontage;
class Curseur;
class Interrupteur;
class Nuancier;
class Petit;
class QComboBox;
class QPlainTextEdit;

// The style shown for a text clip that has none, and given to it at its first change.
StyleTexte styleTexteParDefaut();

// The family stored for each entry of the editor's font list, with the label shown.
struct PoliceEditeur {
  QString famille;
  QString libelle;
};
extern const std::array<PoliceEditeur, 9> kPolicesEditeur;
// The entry of the font list shown for a family: "Système" (0) for one outside the list.
int indicePolice(const QString& famille);

// The text and text style of the selected text clip. Made for one clip; `actualiser` shows the
// clip's current values without replacing any control.
class EditeurTexte : public QWidget {
  Q_OBJECT

 public:
  EditeurTexte(ControleurMontage& controleur, const Element& element, QWidget* parent = nullptr);

  void actualiser(const Element& element);

  QPlainTextEdit* champ() const { return _champ; }
  ChipChoice* presets() const { return _presets; }
  QComboBox* police() const { return _police; }
  Curseur* taille() const { return _taille; }
  Curseur* contour() const { return _contour; }
  Nuancier* couleur() const { return _couleur; }
  Nuancier* couleurContour() const { return _couleurContour; }
  Nuancier* couleurFond() const { return _couleurFond; }
  Interrupteur* ombre() const { return _ombre; }
  Interrupteur* fond() const { return _fond; }
  Petit* gras() const { return _gras; }
  Petit* italique() const { return _italique; }
  Petit* alignement(AlignementTexte a) const { return _alignements[std::size_t(a)]; }

 private:
  void _style(const std::function<void(StyleTexte&)>& fn, std::optional<QString> fusion = std::nullopt);
  void _appliquerPreset(int indice);

  ControleurMontage& _c;
  QString _id;
  QPlainTextEdit* _champ;
  ChipChoice* _presets;
  QComboBox* _police;
  Curseur* _taille;
  Petit* _gras;
  Petit* _italique;
  std::array<Petit*, 3> _alignements{};
  Nuancier* _couleur;
  Curseur* _contour;
  Nuancier* _couleurContour;
  Interrupteur* _ombre;
  Interrupteur* _fond;
  Nuancier* _couleurFond;
};
