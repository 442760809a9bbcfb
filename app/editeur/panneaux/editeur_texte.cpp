/*
 * Builds the controls that show and edit the text and style of one text clip. A user's change goes
 * from a control's callback to `_style`, which hands a small function to the controller for its
 * selection; the clip's values come back through `actualiser`, which writes them into the
 * controls. A preset goes through `_appliquerPreset` instead, which swaps the whole style but
 * keeps the text. The clip's id serves here only to build the keys sent with typing and slider
 * moves, so the clip shown must be the selected one.
 */
#include "editeur_texte.h"

#include <app/apparence/controles/chip_choice.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/apparence/icones.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/polices.h>
#include <app/apparence/polices_texte.h>
#include <app/apparence/controles/themed_text.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

// The font box lists its rows in this order, and its handler uses the chosen row as an index here.
// Entry 0 must stay "Système", the one `indicePolice` returns for a family it does not find.
const std::array<PoliceEditeur, 9> kPolicesEditeur = {{
    {QString(), QStringLiteral("Système")},
    {QStringLiteral("Arial"), QStringLiteral("Arial")},
    {QStringLiteral("Verdana"), QStringLiteral("Verdana")},
    {QStringLiteral("Trebuchet MS"), QStringLiteral("Trebuchet")},
    {QStringLiteral("Georgia"), QStringLiteral("Georgia")},
    {QStringLiteral("Times New Roman"), QStringLiteral("Times")},
    {QStringLiteral("Impact"), QStringLiteral("Impact")},
    {QStringLiteral("Courier New"), QStringLiteral("Courier")},
    {QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Sans")},
}};

// Both `actualiser`, for display, and `_style`, as a starting point, take their values here. If
// the two differed, touching one control of a clip without a style would make the others jump.
StyleTexte styleTexteParDefaut() {
  StyleTexte s;
  s.texte = QStringLiteral("Votre texte");
  s.gras = true;
  s.ombre = true;
  return s;
}

// The match is exact, case included: "Georgia" gives 4, "georgia" gives 0.
int indicePolice(const QString& famille) {
  for (std::size_t i = 0; i < kPolicesEditeur.size(); ++i) {
    if (kPolicesEditeur[i].famille == famille) return int(i);
  }
  return 0;
}

namespace {

// Hundredths, rounded: 0.034 gives "3" and 0.005 gives "1".
QString texteContour(double contour) {
  return contour > 0 ? QString::number(std::lround(100 * contour)) : QStringLiteral("Aucun");
}

QWidget* legende(const QString& texte, QWidget* parent) {
  return new ThemedText(texte, Polices::texte(12), [] { return PanelColours::current().hintText; }, parent);
}

}  // namespace

EditeurTexte::EditeurTexte(ControleurMontage& controleur, const Element& element, QWidget* parent)
    : QWidget(parent), _c(controleur), _id(element.id) {
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  auto* groupe = new Groupe(QStringLiteral("Texte"), this);
  pile->addWidget(groupe);

  _champ = new QPlainTextEdit(groupe);
  _champ->setObjectName(QStringLiteral("champTexte"));
  _champ->setPlaceholderText(QStringLiteral("Votre texte"));
  _champ->setFont(Polices::texte(13));
  // With a line spacing of 17, the field is between 50 and 101 pixels high.
  const int ligne = QFontMetrics(_champ->font()).lineSpacing();
  _champ->setMinimumHeight(2 * ligne + 16);
  _champ->setMaximumHeight(5 * ligne + 16);
  // Filled before the connection below is made; in the other order, opening the panel would count
  // as a change by the user.
  _champ->setPlainText(element.texte ? element.texte->texte : QString());
  connect(_champ, &QPlainTextEdit::textChanged, this, [this] {
    const QString texte = _champ->toPlainText();
    _style([texte](StyleTexte& s) { s.texte = texte; }, QStringLiteral("texte-") + _id);
  });
  groupe->ajouter(_champ);
  groupe->ajouterEspace(8);

  QList<ChipItem> presets;
  for (std::size_t i = 0; i < kStylesTexte.size(); ++i) presets.append({int(i), kStylesTexte[i].nom, QString()});
  _presets = new ChipChoice(QVariant(), presets, [this](const QVariant& v) { _appliquerPreset(v.toInt()); }, groupe);
  groupe->ajouter(_presets);
  groupe->ajouterEspace(8);

  _police = new QComboBox;
  for (const PoliceEditeur& p : kPolicesEditeur) {
    _police->addItem(p.libelle, p.famille);
    if (p.famille.isEmpty()) continue;
    // Each entry in the face its family is drawn in, one that draws its label.
    QFont face = _police->font();
    PolicesTexte::appliquer(face, p.famille, p.libelle);
    _police->setItemData(_police->count() - 1, face, Qt::FontRole);
  }
  // `activated` is sent when the user picks an entry, not when `actualiser` sets the index, so
  // showing a family outside the list does not overwrite it.
  connect(_police, &QComboBox::activated, this, [this](int i) {
    const QString famille = kPolicesEditeur[std::size_t(i)].famille;
    _style([famille](StyleTexte& s) { s.police = famille; });
  });
  groupe->ajouter(new Ligne(QStringLiteral("Police"), _police, groupe));

  // Each movement is applied at once, all under the same key for this clip, and the release ends
  // the adjustment with `finReglage`.
  _taille = new Curseur(QStringLiteral("Taille"), 0.02, 0.25, 0,
                        [this](double v) { _style([v](StyleTexte& s) { s.taille = v; }, QStringLiteral("taille-") + _id); },
                        [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_taille);

  auto* bascules = new QWidget(groupe);
  auto* rangee = new QHBoxLayout(bascules);
  rangee->setContentsMargins(0, 4, 0, 4);
  rangee->setSpacing(0);
  // The click flips the clip's value, not the button's lit state, which `actualiser` sets. A clip
  // without a style first receives the default one, which is bold, so its first click turns bold
  // off.
  _gras = new Petit(Icones::code(u"format_bold"), QStringLiteral("Gras"),
                    [this] { _style([](StyleTexte& s) { s.gras = !s.gras; }); }, false, bascules);
  _italique = new Petit(Icones::code(u"format_italic"), QStringLiteral("Italique"),
                        [this] { _style([](StyleTexte& s) { s.italique = !s.italique; }); }, false, bascules);
  rangee->addWidget(_gras);
  rangee->addSpacing(4);
  rangee->addWidget(_italique);
  rangee->addStretch(1);
  const std::array<std::pair<const char16_t*, QString>, 3> alignements = {{
      {u"format_align_left", QStringLiteral("Aligner à gauche")},
      {u"format_align_center", QStringLiteral("Centrer")},
      {u"format_align_right", QStringLiteral("Aligner à droite")},
  }};
  for (std::size_t i = 0; i < alignements.size(); ++i) {
    // The position in the array becomes the enum value, so the three entries must keep the order
    // of `AlignementTexte`.
    const auto a = AlignementTexte(i);
    _alignements[i] = new Petit(Icones::code(alignements[i].first), alignements[i].second,
                                [this, a] { _style([a](StyleTexte& s) { s.alignement = a; }); }, false, bascules);
    rangee->addWidget(_alignements[i]);
    rangee->addSpacing(2);
  }
  groupe->ajouter(bascules);
  groupe->ajouterEspace(8);

  groupe->ajouter(legende(QStringLiteral("Couleur"), groupe));
  groupe->ajouterEspace(4);
  _couleur = new Nuancier(0, false, [this](std::int64_t c) { _style([c](StyleTexte& s) { s.couleur = c; }); }, groupe);
  groupe->ajouter(_couleur);
  groupe->ajouterEspace(8);

  _contour = new Curseur(
      QStringLiteral("Contour"), 0, 0.15, 0,
      [this](double v) {
        // The lowest end of the slider snaps to no outline: 0.004 is stored as 0, which also hides
        // the outline's colours, while 0.005 is kept.
        _style([v](StyleTexte& s) { s.contour = v < 0.005 ? 0 : v; }, QStringLiteral("contour-") + _id);
      },
      [this] { _c.finReglage(); }, groupe);
  groupe->ajouter(_contour);
  _couleurContour = new Nuancier(
      0, false, [this](std::int64_t c) { _style([c](StyleTexte& s) { s.couleurContour = c; }); }, groupe);
  groupe->ajouter(_couleurContour);

  _ombre = new Interrupteur(false, [this](bool v) { _style([v](StyleTexte& s) { s.ombre = v; }); });
  groupe->ajouter(new Ligne(QStringLiteral("Ombre"), _ombre, groupe));
  _fond = new Interrupteur(false, [this](bool v) { _style([v](StyleTexte& s) { s.fond = v; }); });
  groupe->ajouter(new Ligne(QStringLiteral("Fond arrondi"), _fond, groupe));
  // Unlike the two other palettes, this one keeps the transparency of the current colour when a
  // swatch is chosen.
  _couleurFond = new Nuancier(0, true, [this](std::int64_t c) { _style([c](StyleTexte& s) { s.couleurFond = c; }); },
                              groupe);
  groupe->ajouter(_couleurFond);

  // The zeros and `false` given to the controls above are replaced here by the clip's values.
  actualiser(element);
}

void EditeurTexte::actualiser(const Element& element) {
  const StyleTexte s = element.texte ? *element.texte : styleTexteParDefaut();
  const QString texte = element.texte ? element.texte->texte : QString();
  // After a keystroke the two texts are already equal, and the field must be left alone:
  // `setPlainText` would send the cursor back to the start and drop the field's undo history.
  if (_champ->toPlainText() != texte) {
    // Undo, redo, the preview or a preset changed the text: the field follows without a new change.
    const QSignalBlocker bloque(_champ);
    _champ->setPlainText(texte);
  }
  {
    const QSignalBlocker bloque(_police);
    _police->setCurrentIndex(indicePolice(s.police));
  }
  _taille->afficher(s.taille, textePourcent(s.taille));
  _gras->fixerActif(s.gras);
  _italique->fixerActif(s.italique);
  for (std::size_t i = 0; i < _alignements.size(); ++i) _alignements[i]->fixerActif(s.alignement == AlignementTexte(i));
  _couleur->fixerCouleur(s.couleur);
  _contour->afficher(s.contour, texteContour(s.contour));
  _couleurContour->fixerCouleur(s.couleurContour);
  _couleurContour->setVisible(s.contour > 0);
  _ombre->fixer(s.ombre);
  _fond->fixer(s.fond);
  _couleurFond->fixerCouleur(s.couleurFond);
  _couleurFond->setVisible(s.fond);
}

void EditeurTexte::_style(const std::function<void(StyleTexte&)>& fn, std::optional<QString> fusion) {
  // `fn` is captured by reference, so it must be run before this call returns, not kept for later.
  _c.reglerSelection(
      [&fn](Element& e) {
        if (!e.texte) {
          StyleTexte neuf = styleTexteParDefaut();
          e.texte = neuf;
        }
        fn(*e.texte);
      },
      std::move(fusion));
}

void EditeurTexte::_appliquerPreset(int indice) {
  _c.reglerSelection([indice](Element& e) {
    // The text is read before the style is replaced, then put back, so the preset's own text does
    // not reach the clip. A clip without a style gets an empty text.
    const QString texte = e.texte ? e.texte->texte : QString();
    StyleTexte style = kStylesTexte[std::size_t(indice)].style();
    style.texte = texte;
    e.texte = style;
  });
}
