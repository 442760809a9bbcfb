/*
 * Fills the editor's settings panel: a selected element that sits on a track gets the setting
 * sections its type calls for, and otherwise the body shows the project's format, background
 * colour, figures and shortcuts. The controller's `change` signal runs `_actualiser`, which
 * rebuilds the body when a key drawn from the selection differs from the last one, then calls
 * `_actualiserCorps` to push the model's values into the widgets. Edits made here go to the
 * controller, not straight to the project. Sections are wrapped in a `SectionReglage`, which
 * scrolls into view and glows when the controller's `demandeReglage` names it.
 */
#include "panneau_proprietes.h"

#include "section_duree.h"
#include "section_effets_clic.h"
#include "section_fondus.h"
#include "section_animations.h"
#include "section_son.h"
#include "section_transition.h"
#include "section_transformation.h"
#include "section_vitesse.h"

#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/clear_scroll_area.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include "editeur_texte.h"
#include <app/apparence/controles/flow_layout.h>
#include <app/editeur/modele/formats.h>
#include <app/editeur/modele/geometrie.h>
#include <app/apparence/icones.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/polices.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/theme_orvane.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace {

// These are functions rather than constants because the palette depends on the theme: a caller
// that passes the function on, and not its result, leaves the colour to be read when it is needed.
QColor muet() { return PanelColours::current().hintText; }
QColor principal() { return PanelColours::current().mainText; }
QColor avertissement() { return themeClair() ? QColor(0xFFD97800) : QColor(0xFFFF9F0A); }

ThemedText* icone(char32_t code, double pixels, ThemedText::Colour couleur, QWidget* parent) {
  auto* t = new ThemedText(Icones::texte(code), Icones::police(pixels), std::move(couleur), parent);
  // The fixed square keeps the neighbouring text in place when the glyph is replaced, as happens
  // to the icon of the panel's header.
  t->setFixedSize(int(pixels), int(pixels));
  return t;
}

ThemedText* texte(const QString& t, double points, ThemedText::Colour couleur, QWidget* parent) {
  return new ThemedText(t, Polices::texte(points), std::move(couleur), parent);
}

QString taille(const QSize& s) { return QStringLiteral("%1×%2").arg(s.width()).arg(s.height()); }

// The canvas the project would have in each format, from one throw-away copy of its tracks; the
// project itself is left alone until a chip is chosen.
QStringList canevasParFormat(const Projet& projet, const std::array<FormatProjet, 5>& formats) {
  Projet essai(QStringLiteral("x"));
  for (const auto& piste : projet.pistes) {
    // The tracks are held by pointer, so writing each one to JSON and reading it back gives the
    // trial project tracks of its own.
    EcrivainJson ecrivain;
    piste->toJson(ecrivain);
    const DocumentJson document(ecrivain.texteFinal());
    essai.pistes.push_back(Piste::fromJson(document.racine()));
  }
  // The sizes come out in the order of `formats`. The chips are later paired with them by index,
  // so both must go through the same array.
  QStringList tailles;
  for (FormatProjet f : formats) {
    essai.format = f;
    tailles << taille(tailleCanevas(essai));
  }
  return tailles;
}

int nombreElements(const Projet& projet) {
  int n = 0;
  for (const auto& piste : projet.pistes) n += int(piste->elements.size());
  return n;
}

// A hint in a box of the accent.
QWidget* boiteIndice(QWidget* parent) {
  class Boite : public QWidget {
   public:
    using QWidget::QWidget;

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QColor accent = PanelColours::current().accent;
      QPainterPath forme;
      // Half a pixel of inset centres the 1-pixel outline on whole pixels; flush with the widget's
      // edge, half of the stroke would be cut off.
      forme.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
      p.fillPath(forme, withOpacity(accent, 0.10));
      p.setPen(QPen(withOpacity(accent, 0.35), 1));
      p.drawPath(forme);
    }
  };
  auto* boite = new Boite(parent);
  auto* rangee = new QHBoxLayout(boite);
  rangee->setContentsMargins(10, 10, 10, 10);
  rangee->setSpacing(8);
  rangee->addWidget(icone(Icones::code(u"touch_app"), 16, [] { return PanelColours::current().accent; }, boite),
                    0, Qt::AlignTop);
  auto* indice = texte(QStringLiteral("Cliquez sur un élément de la timeline pour le régler."), 12, principal, boite);
  indice->setWrapped(1.35);
  rangee->addWidget(indice, 1);
  return boite;
}

// A key cap and what the key does.
QWidget* raccourci(const QString& touches, const QString& action, QWidget* parent) {
  class Touche : public ThemedText {
   public:
    using ThemedText::ThemedText;
    // The text is centred, so the extra 12 by 6 becomes 6 pixels on the left and right and 3 above
    // and below: a text of 40×14 asks for 52×20.
    QSize sizeHint() const override { return ThemedText::sizeHint() + QSize(12, 6); }
    // With the minimum equal to the wish, a narrow row cannot squeeze the cap; the elided
    // description beside it gives way instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

   protected:
    void paintEvent(QPaintEvent* e) override {
      {
        // The enclosing block ends this painter before the base class draws the text over the cap,
        // since Qt allows one active painter at a time on a widget.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(PanelColours::current().lines, 1));
        p.setBrush(PanelColours::current().cardSurface);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      }
      ThemedText::paintEvent(e);
    }
  };
  auto* rangee = new QWidget(parent);
  auto* l = new QHBoxLayout(rangee);
  l->setContentsMargins(0, 2, 0, 2);
  l->setSpacing(8);
  auto* cap = new Touche(touches, Polices::texte(10.5), principal, rangee);
  cap->setAlignment(Qt::AlignCenter);
  l->addWidget(cap);
  auto* quoi = texte(action, 11.5, muet, rangee);
  quoi->setElided(true);
  l->addWidget(quoi, 1);
  return rangee;
}

struct Raccourci {
  const char* touches;
  const char* action;
};

// This table only feeds the list on display and binds no key, so a shortcut changed elsewhere must
// be changed here too. The size is written by hand: removing a row without lowering it would leave
// two null pointers, shown as a blank line.
const std::array<Raccourci, 11> kRaccourcis = {{
    {"Espace", "Lecture / pause"},
    {"← →", "Image par image"},
    {"Maj + ← →", "Une seconde"},
    {"Début / Fin", "Début / fin du montage"},
    {"S ou Ctrl+B", "Diviser"},
    {"Suppr", "Supprimer"},
    {"Ctrl+D", "Dupliquer"},
    {"Ctrl+Z / Ctrl+Y", "Annuler / rétablir"},
    {"Ctrl+S", "Enregistrer le projet"},
    {"Ctrl+molette", "Zoom de la timeline"},
    {"F", "Aperçu plein écran"},
}};

// This is the order of the chips on screen. The enum's value, not the position in this array,
// identifies the chip chosen.
constexpr std::array<FormatProjet, 5> kFormats = {FormatProjet::original, FormatProjet::paysage,
                                                  FormatProjet::vertical, FormatProjet::carre,
                                                  FormatProjet::portrait};

// The text colour is left out here because the refresh of the project body sets it from the
// current palette.
QLabel* valeurInfo(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setFont(Polices::texte(12));
  return l;
}

}  // namespace

namespace {

// The main-track clip just before `id`; none when `id` is first there or elsewhere.
const Element* precedentPrincipal(const Projet& projet, const QString& id) {
  const auto& elements = projet.principale().elements;
  // Starting at 1 leaves the first clip without a predecessor and lets an empty track fall through
  // to null. With clips a, b, c, asking for c gives b. The result points into the project, so look
  // it up again after a change instead of keeping it.
  for (std::size_t i = 1; i < elements.size(); ++i) {
    if (elements[i]->id == id) return elements[i - 1].get();
  }
  return nullptr;
}

}  // namespace

// Frames one settings widget, of which it becomes the parent and so the owner, under the key
// `reglage`. The highlight passes through three members: `_surDemande` starts it, `_eclat` carries
// its strength to `paintEvent`, and `_extinction` sends it back to rest.
SectionReglage::SectionReglage(ControleurMontage& controleur, QString reglage, QWidget* enfant, QWidget* parent)
    : QWidget(parent), _c(controleur), _reglage(std::move(reglage)), _enfant(enfant) {
  setObjectName(QStringLiteral("section-") + _reglage);
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(8, 8, 8, 4);
  enfant->setParent(this);
  pile->addWidget(enfant);
  connect(&_c.demandeReglage, &SignalObservable::change, this, &SectionReglage::_surDemande);
  // A member of the section: a highlight still pending when the section goes dies with it.
  _extinction.setSingleShot(true);
  _extinction.setInterval(1600);
  connect(&_extinction, &QTimer::timeout, this, [this] {
    _enEvidence = false;
    _eclat.animateTo(false);
  });
}

void SectionReglage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first showing looks for a waiting request; after that, requests arrive through the
  // signal connected in the constructor.
  if (!_premiereImage) return;
  _premiereImage = false;
  // A request made before this section existed is answered once it has been laid out.
  QTimer::singleShot(0, this, &SectionReglage::_surDemande);
}

void SectionReglage::_surDemande() {
  const auto& demande = _c.demandeReglage.valeur();
  // The signal reaches all the sections alive, so each one keeps to its own key. A hidden section
  // returns without clearing the request, which stays available to another one.
  if (!demande || demande->reglage != _reglage || !isVisible()) return;
  // Clearing the request first means it is answered once: any call that comes back here meanwhile
  // finds nothing and returns. `demande` may refer to the value just replaced, so it must not be
  // read below this line.
  _c.demandeReglage.fixer(std::nullopt);
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    auto* zone = qobject_cast<QScrollArea*>(w);
    if (zone == nullptr) continue;
    // Measured against the scrolled content and not the viewport, the position does not depend on
    // how far the area is scrolled already.
    const int haut = mapTo(zone->widget(), QPoint(0, 0)).y();
    // A margin of 5% of the viewport stays above the section. With a viewport of 600 and a section
    // at 900, the target is 870; if the bar ends at 700, the clamp below gives 700. A section at
    // 10 gives -20, brought back to 0.
    const int cible = haut - int(0.05 * zone->viewport()->height());
    // No start value is set, so the movement begins at the bar's current position. The animation
    // deletes itself when it stops, and belongs to the scroll area in case that goes first.
    auto* animation = new QPropertyAnimation(zone->verticalScrollBar(), "value", zone);
    animation->setDuration(250);
    animation->setEndValue(std::clamp(cible, 0, zone->verticalScrollBar()->maximum()));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    // Only the nearest enclosing scroll area is moved.
    break;
  }
  _enEvidence = true;
  _eclat.animateTo(true);
  // Starting a timer that is already running begins its delay again, so a second request prolongs
  // the glow instead of letting the first one cut it short.
  _extinction.start();
}

void SectionReglage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const PanelColours c = PanelColours::current();
  // The frame stops 4 pixels higher than the widget's bottom edge would require. That strip is the
  // gap between stacked sections, as the body's layout has no spacing of its own.
  const QRectF cadre = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -4.5);
  const double eclat = _eclat.value();
  // The strength drives both fill and outline: at 0 there is no fill and the outline has the plain
  // line colour, while at 0.5 the fill has an opacity of 0.06 and the outline is halfway to the
  // accent.
  p.setBrush(eclat > 0 ? QBrush(withOpacity(c.accent, 0.12 * eclat)) : QBrush(Qt::NoBrush));
  p.setPen(QPen(blend(withOpacity(c.lines, 0.6), c.accent, eclat), 1));
  p.drawRoundedRect(cadre, 10, 10);
}

PanneauProprietes::PanneauProprietes(ControleurMontage& controleur, QWidget* parent)
    : QWidget(parent), _c(controleur) {
  setObjectName(QStringLiteral("panneauProprietes"));
  auto* cadre = new QVBoxLayout(this);
  cadre->setContentsMargins(0, 0, 0, 0);
  _defilement = makeClearScrollArea(this);
  cadre->addWidget(_defilement);
  auto* contenu = new QWidget;
  _pile = new QVBoxLayout(contenu);
  _pile->setContentsMargins(14, 12, 14, 20);
  _pile->setSpacing(0);

  auto* entete = new QWidget(contenu);
  auto* rangee = new QHBoxLayout(entete);
  rangee->setContentsMargins(0, 0, 0, 0);
  rangee->setSpacing(8);
  _icone = icone(Icones::code(u"tune"), 16, [] { return PanelColours::current().accent; }, entete);
  _titre = texteSurUneLigne(QString(), Polices::texte(13.5, QFont::Bold), principal, entete);
  _titre->setObjectName(QStringLiteral("titreProprietes"));
  _titre->setElided(true);
  _fermer = new Petit(Icones::code(u"close"), QStringLiteral("Désélectionner (Échap)"),
                      [this] { _c.selectionner(std::nullopt); }, false, entete);
  _fermer->setObjectName(QStringLiteral("deselectionner"));
  rangee->addWidget(_icone);
  rangee->addWidget(_titre, 1);
  rangee->addWidget(_fermer);
  _pile->addWidget(entete);
  _pile->addSpacing(10);
  // The header is item 0 and its gap item 1; this stretch stays last and takes up the spare
  // height. `_actualiser` inserts the body at index 2, just before it, so adding an item above
  // means changing that index.
  _pile->addStretch(1);
  setClearContent(_defilement, contenu);

  connect(&_c, &ControleurMontage::change, this, &PanneauProprietes::_actualiser);
  // The signal only tells of later changes, so the first filling is done by hand. It comes last
  // because it writes to the header's widgets and inserts into `_pile`.
  _actualiser();
}

QString PanneauProprietes::titre() const { return _titre->text(); }

// Looks only in the current body, so a replaced one still awaiting deletion is not searched. Null
// means that the present selection has no such section. The pointer is good until the body is next
// rebuilt.
SectionReglage* PanneauProprietes::section(const QString& reglage) const {
  if (_corps == nullptr) return nullptr;
  for (auto* s : _corps->findChildren<SectionReglage*>()) {
    if (s->reglage() == reglage) return s;
  }
  return nullptr;
}

// The key says when the body must be made anew: another element, another type of track, or a lock
// set or removed. Element `a7` on an unlocked track whose type has the value 1 gives
// `element-a7-1-0`; locking the track gives `element-a7-1-1` and so a new body with the lock
// notice. A changed volume or text leaves the key alone, and the widgets in use survive the edit.
QString PanneauProprietes::_cle() const {
  const Element* e = _c.elementSelectionne();
  if (e == nullptr) return QStringLiteral("projet");
  const Piste* piste = _c.projet().pisteDe(e->id);
  // `_construireCorps` shows the project body for an element that no track holds; the key still
  // differs from that of an empty selection.
  if (piste == nullptr) return QStringLiteral("projet-") + e->id;
  return QStringLiteral("element-%1-%2-%3").arg(e->id, QString::number(int(piste->type)),
                                                QString::number(int(piste->verrouillee)));
}

void PanneauProprietes::_actualiser() {
  const Element* e = _c.elementSelectionne();
  // Indexed by the value of `TypeElement`, so the rows must follow the order of that enum and a
  // new type needs a row here.
  static const std::array<std::pair<const char16_t*, const char*>, 4> genres = {{
      {u"movie", "Vidéo"}, {u"image", "Image"}, {u"title", "Texte"}, {u"music_note", "Audio"}}};
  if (e == nullptr) {
    _icone->setText(Icones::texte(Icones::code(u"tune")));
    _titre->setText(QStringLiteral("Projet"));
  } else {
    const auto& [code, mot] = genres[std::size_t(e->type)];
    // A text element is titled by its own words, and by nothing when it has no text data; the
    // other types show their name.
    const QString nom = e->type == TypeElement::texte ? (e->texte ? e->texte->texte : QString()) : e->nom;
    _icone->setText(Icones::texte(Icones::code(code)));
    _titre->setText(QString::fromUtf8(mot) + QStringLiteral(" · ") + nom);
  }
  _fermer->setVisible(e != nullptr);

  const QString cle = _cle();
  if (cle != _cleCorps || _corps == nullptr) {
    _cleCorps = cle;
    if (_corps != nullptr) {
      _pile->removeWidget(_corps);
      // The change may have been set off by a button inside this very body, such as the one that
      // deletes the element, so the body cannot be destroyed on the spot. It is hidden at once and
      // deleted when control returns to the event loop.
      _corps->hide();
      _corps->deleteLater();
    }
    // The old closure holds bare pointers to widgets of the old body and must not outlive it.
    // `_construireCorps` sets the new one.
    _actualiserCorps = nullptr;
    _corps = _construireCorps();
    _pile->insertWidget(2, _corps);
  }
  // Runs after a rebuild too: the project body is built without its chips and figures, which this
  // call supplies.
  if (_actualiserCorps) _actualiserCorps();
}

// Returns the new body and, as its other result, sets `_actualiserCorps` to the closure that
// refreshes it. Both branches must do so, since the closure's captured pointers are tied to the
// widgets built here.
QWidget* PanneauProprietes::_construireCorps() {
  auto* corps = new QWidget;
  auto* pile = new QVBoxLayout(corps);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(0);
  const Element* e = _c.elementSelectionne();
  const Piste* piste = e ? _c.projet().pisteDe(e->id) : nullptr;

  if (e != nullptr && piste != nullptr) {
    // The closure below keeps the id and not `e`, because a change to the project may leave the
    // pointer dangling.
    const QString id = e->id;
    if (piste->verrouillee) {
      auto* verrou = texte(QStringLiteral("Cette piste est verrouillée : ses éléments ne se déplacent plus sur la "
                                          "timeline."),
                           12, avertissement, corps);
      verrou->setObjectName(QStringLiteral("indiceVerrou"));
      verrou->setWrapped(1.3);
      pile->addWidget(verrou);
      pile->addSpacing(12);
    }
    // One refresh function per section, in the order of building. A section added below needs its
    // entry here, or it would keep the values it was built with.
    std::vector<std::function<void(const Element&)>> suivis;
    // The tests that follow choose the sections by type and track. A video that is second on the
    // main track gets volume, click effects, speed, transition, rotation and the fade to black; an
    // image on another track gets duration, rotation and animations.
    if (e->type == TypeElement::texte) {
      auto* editeur = new EditeurTexte(_c, *e);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("texte"), editeur, corps));
      suivis.push_back([editeur](const Element& el) { editeur->actualiser(el); });
    }
    if (e->type == TypeElement::video || e->type == TypeElement::audio) {
      auto* son = new SectionSon(_c, *e);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("volume"), son, corps));
      suivis.push_back([son](const Element& el) { son->actualiser(el); });
      if (e->type == TypeElement::video) {
        auto* effets = new SectionEffetsClic(_c, *e);
        pile->addWidget(new SectionReglage(_c, QStringLiteral("effetsClic"), effets, corps));
        suivis.push_back([effets](const Element& el) { effets->actualiser(el); });
      }
      auto* vitesse = new SectionVitesse(_c, *e);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("vitesse"), vitesse, corps));
      suivis.push_back([vitesse](const Element& el) { vitesse->actualiser(el); });
    }
    if (e->type == TypeElement::image || e->type == TypeElement::texte) {
      auto* duree = new SectionDuree(_c, *e);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("duree"), duree, corps));
      suivis.push_back([duree](const Element& el) { duree->actualiser(el); });
    }
    // Compares addresses: the question is whether this is the main track itself, whatever its
    // type.
    const bool principale = piste == &_c.projet().principale();
    if (const Element* avant = precedentPrincipal(_c.projet(), id)) {
      auto* transition = new SectionTransition(_c, *e, *avant);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("transition"), transition, corps));
      suivis.push_back([this, transition](const Element& el) {
        // The predecessor is looked up at each refresh, as reordering the clips can change it;
        // without one, the call is skipped.
        if (const Element* precedent = precedentPrincipal(_c.projet(), el.id)) transition->actualiser(el, *precedent);
      });
    }
    if (e->type != TypeElement::audio) {
      auto* transformation = new SectionTransformation(_c, *e, principale);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("rotation"), transformation, corps));
      suivis.push_back([transformation](const Element& el) { transformation->actualiser(el); });
    }
    if (principale || e->type == TypeElement::audio) {
      // Fades and animations exclude each other and share the key `animation`, so a request for
      // that key finds whichever of the two was built.
      auto* fondus =
          new SectionFondus(_c, *e, principale ? QStringLiteral("Fondu au noir") : QStringLiteral("Fondus du son"));
      pile->addWidget(new SectionReglage(_c, QStringLiteral("animation"), fondus, corps));
      suivis.push_back([fondus](const Element& el) { fondus->actualiser(el); });
    } else {
      auto* animations = new SectionAnimations(_c, *e);
      pile->addWidget(new SectionReglage(_c, QStringLiteral("animation"), animations, corps));
      suivis.push_back([animations](const Element& el) { animations->actualiser(el); });
    }
    auto* actions = new QWidget(corps);
    auto* flux = new FlowLayout(8, 8, actions);
    flux->setContentsMargins(0, 8, 0, 0);
    flux->addWidget(new BoutonAction(Icones::code(u"content_cut"), QStringLiteral("Diviser"), [this] { _c.diviser(); },
                                     false, actions));
    flux->addWidget(new BoutonAction(Icones::code(u"content_copy"), QStringLiteral("Dupliquer"),
                                     [this] { _c.dupliquerSelection(); }, false, actions));
    flux->addWidget(new BoutonAction(Icones::code(u"delete"), QStringLiteral("Supprimer"),
                                     [this] { _c.supprimerSelection(); }, false, actions));
    pile->addWidget(actions);
    _actualiserCorps = [this, id, suivis = std::move(suivis)] {
      const Element* el = _c.elementSelectionne();
      // The sections were built for one element, so values of another must not be poured into
      // them.
      if (el == nullptr || el->id != id) return;
      for (const auto& suivi : suivis) suivi(*el);
    };
    return corps;
  }

  pile->addWidget(boiteIndice(corps));
  pile->addSpacing(14);

  auto* format = new Groupe(QStringLiteral("Format"), corps);
  // This holder keeps the chips' place inside the group while the refresh deletes and remakes
  // them.
  auto* placeFormat = new QWidget(format);
  auto* pileFormat = new QVBoxLayout(placeFormat);
  pileFormat->setContentsMargins(0, 0, 0, 0);
  format->ajouter(placeFormat);
  pile->addWidget(format);

  auto* fond = new Groupe(QStringLiteral("Couleur de fond"), corps);
  auto* nuancier = new Nuancier(_c.projet().couleurFond, false, [this](std::int64_t c) {
    // Picking the colour already in use stops here, so it does not count as a modification of the
    // project.
    if (c == _c.projet().couleurFond) return;
    _c.modifier([c](Projet& p) { p.couleurFond = c; });
  }, fond);
  fond->ajouter(nuancier);
  fond->ajouterEspace(4);
  auto* visible = texte(QStringLiteral("Visible autour d'une vidéo qui ne remplit pas le format."), 11, muet, fond);
  visible->setWrapped(1.3);
  fond->ajouter(visible);
  pile->addWidget(fond);

  auto* infos = new Groupe(QStringLiteral("Informations"), corps);
  QLabel* duree = valeurInfo(nullptr);
  QLabel* canevas = valeurInfo(nullptr);
  QLabel* elements = valeurInfo(nullptr);
  duree->setObjectName(QStringLiteral("infoDuree"));
  canevas->setObjectName(QStringLiteral("infoCanevas"));
  elements->setObjectName(QStringLiteral("infoElements"));
  infos->ajouter(new Ligne(QStringLiteral("Durée"), duree, infos));
  infos->ajouter(new Ligne(QStringLiteral("Canevas"), canevas, infos));
  infos->ajouter(new Ligne(QStringLiteral("Éléments"), elements, infos));
  pile->addWidget(infos);

  auto* touches = new Groupe(QStringLiteral("Raccourcis"), corps);
  for (const Raccourci& r : kRaccourcis) {
    touches->ajouter(raccourci(QString::fromUtf8(r.touches), QString::fromUtf8(r.action), touches));
  }
  pile->addWidget(touches);

  // The closure is `mutable` because it remembers the chip row and the sizes it was made with from
  // one refresh to the next. The null pointer makes the first call build the row.
  _actualiserCorps = [this, placeFormat, pileFormat, nuancier, duree, canevas, elements,
                      choixFormat = static_cast<ChipChoice*>(nullptr), tailles = QStringList()]() mutable {
    const Projet& p = _c.projet();
    // The sizes under the chips depend on the tracks: the chips are made again only when they
    // change, which a tap cannot be in the middle of.
    const QStringList nouvelles = canevasParFormat(p, kFormats);
    // The sizes are worked out for all five formats whatever the current one is, so choosing a
    // chip does not alter them and does not destroy the row being clicked.
    if (choixFormat == nullptr || nouvelles != tailles) {
      tailles = nouvelles;
      QList<ChipItem> puces;
      for (std::size_t i = 0; i < kFormats.size(); ++i) {
        puces.append({int(kFormats[i]), etiquette(kFormats[i]), tailles[qsizetype(i)]});
      }
      // A direct delete takes the old row out of the layout before the new one enters; on the
      // first pass the pointer is null and nothing happens.
      delete choixFormat;
      choixFormat = new ChipChoice(int(p.format), puces, [this](const QVariant& v) {
        const auto f = FormatProjet(v.toInt());
        if (f != _c.projet().format) _c.modifier([f](Projet& pr) { pr.format = f; });
      }, placeFormat);
      choixFormat->setObjectName(QStringLiteral("choixFormat"));
      pileFormat->addWidget(choixFormat);
    }
    // Needed even when the row is kept, since the project's format can change while the sizes stay
    // the same.
    choixFormat->setSelected(int(p.format));
    nuancier->fixerCouleur(p.couleurFond);
    duree->setText(formatTemps(p.duree()));
    canevas->setText(taille(tailleCanevas(p)));
    elements->setText(QString::number(nombreElements(p)));
    // Read again at each refresh, so that the plain labels take the colour of the theme then in
    // force.
    const QColor c = principal();
    for (QLabel* l : {duree, canevas, elements}) l->setStyleSheet(QStringLiteral("color: %1").arg(c.name()));
  };
  return corps;
}

void PanneauProprietes::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), themeClair() ? QColor(Qt::white) : QColor(0xFF16161C));
}
