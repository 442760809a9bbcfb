/*
 * Offers sliders and one-click buttons for the geometry of one clip, with a set of controls fixed
 * at construction by the clip's type and by `principale`. Sliders send their value with a merge
 * key and close the drag with `finReglage`; buttons send a small function from a table, with no
 * key. Controls that do not apply are never made and stay null, so `actualiser` tests those
 * pointers before it shows the clip's values.
 */
#include "section_transformation.h"

#include <app/apparence/controles/flow_layout.h>
#include <app/apparence/controles/hint.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/apparence/icones.h>

#include <QVBoxLayout>

#include <cmath>

namespace {

// Rounds to the nearest whole degree, halves away from zero: 12.4 gives 12°, -44.5 gives -45°.
// Going through an integer also keeps -0.4 from showing as "-0".
QString degres(double v) { return QString::number(std::lround(v)) + QStringLiteral("°"); }

}  // namespace

SectionTransformation::SectionTransformation(ControleurMontage& controleur, const Element& element, bool principale,
                                             QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(QStringLiteral("Position et taille"), this);
  pile->addWidget(groupe);
  const bool texte = element.type == TypeElement::texte;
  const auto fin = [this] { _c.finReglage(); };

  _echelle = new Curseur(texte ? QStringLiteral("Agrandir") : QStringLiteral("Échelle"), 0.05, 4, 0,
                         [this](double v) {
                           _c.reglerSelection([v](Element& e) { e.echelle = v; }, QStringLiteral("echelle-") + _id);
                         },
                         fin, groupe);
  groupe->ajouter(_echelle);
  // Other types get no rotation slider, and `_rotation` keeps its null default; their quarter-turn
  // buttons are made below.
  if (element.type == TypeElement::image || texte) {
    _rotation = new Curseur(QStringLiteral("Rotation"), -180, 180, 360,
                            [this](double v) {
                              _c.reglerSelection([v](Element& e) { e.rotation = v; },
                                                 QStringLiteral("rotation-") + _id);
                            },
                            fin, groupe);
    groupe->ajouter(_rotation);
  }
  // A clip built with `principale` has no opacity slider, so `_opacite` stays null.
  if (!principale) {
    _opacite = new Curseur(QStringLiteral("Opacité"), 0, 1, 20,
                           [this](double v) {
                             _c.reglerSelection([v](Element& e) { e.opacite = v; }, QStringLiteral("opacite-") + _id);
                           },
                           fin, groupe);
    groupe->ajouter(_opacite);
  }
  groupe->ajouterEspace(4);

  auto* rangee = new QWidget(groupe);
  auto* flux = new FlowLayout(4, 4, rangee);
  flux->setContentsMargins(0, 0, 0, 0);
  struct Definition {
    Bouton bouton;
    const char16_t* icone;
    const char* infobulle;
    bool pivote;
    bool pourTexte;
    void (*change)(Element&);
  };
  // Adding 3 modulo 4 is one step back without going below zero: 0 becomes 3, then 2. The
  // functions capture nothing, which lets them be stored as plain pointers in a static table.
  static const Definition definitions[] = {
      {quartGauche, u"rotate_left", "Quart de tour à gauche", false, false,
       [](Element& e) { e.quartTours = (e.quartTours + 3) % 4; }},
      {quartDroite, u"rotate_right", "Quart de tour à droite", false, false,
       [](Element& e) { e.quartTours = (e.quartTours + 1) % 4; }},
      {miroirH, u"flip", "Retourner horizontalement", false, false, [](Element& e) { e.miroirH = !e.miroirH; }},
      {miroirV, u"flip", "Retourner verticalement", true, false, [](Element& e) { e.miroirV = !e.miroirV; }},
      {recentrer, u"center_focus_strong", "Recentrer", false, true,
       [](Element& e) {
         // Recentring also straightens the clip but leaves its scale alone.
         e.cx = 0.5;
         e.cy = 0.5;
         e.rotation = 0;
       }},
      {ajuster, u"fit_screen", "Ajuster au cadre", false, false,
       [](Element& e) {
         // Fitting resets the scale to 1 but leaves the rotation and the quarter turns as they
         // are.
         e.cx = 0.5;
         e.cy = 0.5;
         e.echelle = 1;
       }},
  };
  for (const Definition& d : definitions) {
    // Of these buttons a text keeps just `recentrer`; the other slots of `_boutons` stay null.
    if (texte && !d.pourTexte) continue;
    auto change = d.change;
    auto* b = new Petit(Icones::code(d.icone), QString::fromUtf8(d.infobulle),
                        [this, change] { _c.reglerSelection(change); }, d.pivote, rangee);
    flux->addWidget(b);
    // The slot comes from the enum value, not from the table's order, so rows can be moved freely.
    // A new enum value needs a larger `_boutons` array.
    _boutons[std::size_t(d.bouton)] = b;
  }
  groupe->ajouter(rangee);
  groupe->ajouter(
      new Hint(QStringLiteral("Placez, agrandissez et tournez aussi directement sur l'aperçu."), std::nullopt, groupe));
  actualiser(element);
}

void SectionTransformation::actualiser(const Element& e) {
  _echelle->afficher(e.echelle, pourcentEntier(e.echelle));
  if (_rotation) _rotation->afficher(e.rotation, degres(e.rotation));
  if (_opacite) _opacite->afficher(e.opacite, pourcentEntier(e.opacite));
  // The mirrors are the buttons with an on or off state to show; the others act once and are never
  // marked active.
  if (auto* b = _boutons[miroirH]) b->fixerActif(e.miroirH);
  if (auto* b = _boutons[miroirV]) b->fixerActif(e.miroirV);
}
