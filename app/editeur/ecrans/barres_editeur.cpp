/*
 * Builds the editor's two bars, the top bar and the playback transport, as views over one shared
 * ControleurMontage that both hold by reference, so the controller must outlive them. Clicks go
 * out either as calls on the controller or through the callbacks given in Actions. State comes
 * back through the controller's signals, which run the _maj methods that rewrite labels, icons and
 * checks. Each constructor makes its widgets, connects those signals, then runs the _maj methods
 * once, since a signal reports only later changes. Resizing picks the form of each bar from its
 * own width.
 */
#include "barres_editeur.h"

#include <QActionGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <algorithm>

#include "commun_montage.h"
#include <app/apparence/controles/elided_text.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/editeur/controleur/controleur_montage.h>
#include "disposition_editeur.h"
#include <app/editeur/modele/formats.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>
#include <app/editeur/modele/sortie_export.h>
#include <app/apparence/theme_orvane.h>

// In seconds, the unit of the playhead it is added to: an output rate of 25 gives 1 / 25 = 0.04.
double pasImage(const Projet& projet) { return 1.0 / cadenceSortie(projet, 30); }

namespace {

// The one table behind both the menu, which lists its entries in this order, and the label on the
// format button. It is built on the first call and lives until the program ends, so the returned
// reference stays valid.
const QList<std::pair<FormatProjet, QString>>& formats() {
  static const QList<std::pair<FormatProjet, QString>> liste = {
      {FormatProjet::original, QStringLiteral("Original")}, {FormatProjet::paysage, QStringLiteral("16:9")},
      {FormatProjet::vertical, QStringLiteral("9:16")},     {FormatProjet::carre, QStringLiteral("1:1")},
      {FormatProjet::portrait, QStringLiteral("4:5")}};
  return liste;
}

QString libelleFormat(FormatProjet f) {
  for (const auto& [format, libelle] : formats()) {
    if (format == f) return libelle;
  }
  // A format absent from the table gets an empty label, so a new FormatProjet value needs its
  // entry above.
  return {};
}

constexpr int kHauteurTransport = 44;
constexpr int kHautLigneTemps = 6;  // above the time when it has its own line

// Around the transport's buttons: the row's side margins, the gap between buttons, and the extra gap
// that sets the buttons apart from the time and from the full-screen button.
struct EspacementTransport {
  int marge, espace, ecart;
};
// Values follow the field order: marge, espace, ecart. Going from wide to tight frees 2 × (10 - 4)
// = 12 pixels of margins and 2 × 8 = 16 of extra gaps, before counting the narrower spacing
// between buttons.
constexpr EspacementTransport kEspacementLarge{10, 4, 8};
// Tight enough for the buttons beside the media library at the window's smallest width.
constexpr EspacementTransport kEspacementSerre{4, 2, 0};

void espacer(QBoxLayout& ligne, QSpacerItem& avant, QSpacerItem& apres, EspacementTransport e) {
  ligne.setContentsMargins(e.marge, 0, e.marge, 0);
  ligne.setSpacing(e.espace);
  avant.changeSize(e.ecart, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  apres.changeSize(e.ecart, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  // A layout does not notice changeSize on a spacer it already holds. Without this call it would
  // keep its cached sizes, and the measurements in the TransportMontage constructor would be
  // wrong.
  ligne.invalidate();
}

// The widest the time can read for this length: the playhead's text has no more digits than the
// length's, each digit taken at the font's widest.
int largeurTempsMax(const QFontMetrics& fm, double duree) {
  // Digits may differ in width in a proportional font, so the widest one is looked up first. If
  // that is 8, every digit of the text becomes 8 while the separators stay, and the result bounds
  // any time with the same number of digits.
  QChar large = u'0';
  for (char16_t d = u'1'; d <= u'9'; ++d) {
    if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(large)) large = QChar(d);
  }
  QString t = formatTemps(duree);
  for (QChar& ch : t) {
    if (ch.isDigit()) ch = large;
  }
  return fm.horizontalAdvance(t + QStringLiteral(" / ") + t);
}

}  // namespace

// The callbacks are moved into _actions, so the body must read _actions and not the emptied
// parameter.
BarreHautMontage::BarreHautMontage(ControleurMontage& c, Actions actions, QWidget* parent)
    : QWidget(parent), _c(c), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("barreHaut"));
  setFixedHeight(50);
  auto* ligne = new QHBoxLayout(this);
  ligne->setContentsMargins(8, 0, 10, 0);
  ligne->setSpacing(6);
  auto* retour = new BoutonOutil(QStringLiteral("arrow_back"), QStringLiteral("Retour (le projet est enregistré)"),
                                 _actions.quitter, false, this);
  retour->setObjectName(QStringLiteral("retour"));
  _medias = new BoutonOutil(QStringLiteral("view_sidebar"), {}, _actions.basculerMedias, false, this);
  _medias->setObjectName(QStringLiteral("basculerMedias"));
  _nom = new QPushButton(this);
  _nom->setObjectName(QStringLiteral("nomProjet"));
  _nom->setFlat(true);
  _nom->setFocusPolicy(Qt::NoFocus);
  _nom->setCursor(Qt::PointingHandCursor);
  _nom->setFont(Polices::texte(13.5, QFont::DemiBold));
  _nom->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 4px 6px; color: %1; }")
                          .arg(CouleursMontage::texte().name()));
  _nom->setMinimumWidth(40);
  // Ignored drops the text's own width from the layout, so a long project name cannot widen the
  // bar. The name and the status then share the free room 3 to 2, through the stretch factors
  // given when they are added.
  _nom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The style sheet's padding, left and right.
  _nomCoupe = new ElidedText(*_nom, Qt::ElideRight, QStringLiteral("  ✎"), 12);
  connect(_nom, &QPushButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a caller may leave this callback unset.
    if (_actions.renommer) _actions.renommer();
  });
  _statut = new QLabel(this);
  _statut->setObjectName(QStringLiteral("statut"));
  _statut->setFont(Polices::texte(12));
  _statut->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::secondaire().name()));
  _statut->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _iconeStatut = new QLabel(this);
  _iconeStatut->setObjectName(QStringLiteral("iconeStatut"));
  _iconeStatut->setFont(Icones::police(18));
  _iconeStatut->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::secondaire().name()));
  _format = new QToolButton(this);
  _format->setObjectName(QStringLiteral("menuFormat"));
  _format->setToolTip(QStringLiteral("Format de la vidéo"));
  _format->setFocusPolicy(Qt::NoFocus);
  _format->setPopupMode(QToolButton::InstantPopup);
  _format->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _format->setIcon(Icones::icone(Icones::code(u"aspect_ratio"), 16, CouleursMontage::texte()));
  _format->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; padding: 4px 8px; border-radius: 8px; }"
                                        "QToolButton:hover { background: %2; } QToolButton::menu-indicator { image: none; }")
                             .arg(CouleursMontage::texte().name(), CouleursMontage::sureleve().name()));
  auto* menu = new MenuOrvane(_format);
  menu->setObjectName(QStringLiteral("formats"));
  for (const auto& [format, libelle] : formats()) {
    QAction* action = menu->ajouter(libelle);
    action->setCheckable(true);
    // The enum travels as an int; _majProjet compares it with the project's format to find the
    // entry to check.
    action->setData(static_cast<int>(format));
    // The change goes through modifier rather than straight to the project, and the button's label
    // is left to _majProjet. The binding is copied into f because a lambda could not capture a
    // structured binding directly before C++20.
    connect(action, &QAction::triggered, this, [this, f = format] { _c.modifier([f](Projet& p) { p.format = f; }); });
  }
  _format->setMenu(menu);
  auto* visite = new BoutonOutil(QStringLiteral("help_outline"), QStringLiteral("Visite guidée de l'éditeur"),
                                 _actions.visite, false, this);
  visite->setObjectName(QStringLiteral("visite"));
  _proprietes = new BoutonOutil(QStringLiteral("tune"), {}, _actions.basculerProprietes, false, this);
  _proprietes->setObjectName(QStringLiteral("basculerProprietes"));
  _export = new BoutonPanneau(Icones::code(u"download"), QStringLiteral("Exporter"), {}, true, this);
  _export->setObjectName(QStringLiteral("exporter"));
  ligne->addWidget(retour);
  ligne->addWidget(_medias);
  ligne->addWidget(_nom, 3);
  ligne->addWidget(_statut, 2);
  ligne->addWidget(_iconeStatut);
  ligne->addWidget(_format);
  ligne->addWidget(visite);
  ligne->addWidget(_proprietes);
  ligne->addWidget(_export);
  connect(&_c, &ControleurMontage::change, this, &BarreHautMontage::_majProjet);
  connect(&_c.statutSauvegarde, &SignalObservable::change, this, &BarreHautMontage::_majStatut);
  // Both toggles were created without a tooltip; this gives them their first one.
  fixerPanneaux(false, false);
  _majProjet();
  _majStatut();
}

// Only displays the state it is given. The toggles' clicks go to the callbacks, so whoever opens
// or closes a panel must call this afterwards.
void BarreHautMontage::fixerPanneaux(bool medias, bool proprietes) {
  _medias->fixerActif(medias);
  _medias->setToolTip(medias ? QStringLiteral("Masquer la médiathèque") : QStringLiteral("Afficher la médiathèque"));
  _proprietes->fixerActif(proprietes);
  _proprietes->setToolTip(proprietes ? QStringLiteral("Masquer les propriétés") : QStringLiteral("Afficher les propriétés"));
}

void BarreHautMontage::_majProjet() {
  const Projet& p = _c.projet();
  _nomCoupe->setText(p.nom);
  _nom->setToolTip(p.nom);
  _format->setText(libelleFormat(p.format));
  // setChecked does not emit triggered, so refreshing the checks cannot start another edit of the
  // project.
  for (QAction* action : _format->menu()->actions()) action->setChecked(action->data().toInt() == static_cast<int>(p.format));
  const bool peutExporter = !p.tousLesElements().empty();
  // A project without elements has nothing to export, so the button receives an empty function.
  // The test runs again on each project change, which gives the action back once an element is
  // added.
  _export->fixerAction(peutExporter ? _actions.exporter : std::function<void()>{});
}

void BarreHautMontage::_majStatut() {
  const QString statut = _c.statutSauvegarde.valeur();
  _statut->setText(statut);
  // Any status other than the saved one, including an empty one, shows the save icon.
  _iconeStatut->setText(Icones::texte(
      Icones::code(statut == ControleurMontage::kStatutEnregistre ? u"cloud_done" : u"save")));
  _iconeStatut->setToolTip(statut.isEmpty() ? QStringLiteral("Le projet s'enregistre tout seul.") : statut);
}

void BarreHautMontage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const FormeBarreHaut forme = formeBarreHaut(width());
  // Exactly one of the text and the icon is visible. Both are kept up to date by _majStatut even
  // while hidden, so switching needs no refresh of the status.
  _statut->setVisible(!forme.statutCompact);
  _iconeStatut->setVisible(forme.statutCompact);
  _format->setVisible(!forme.etroite);
  _export->fixerLibelle(forme.etroite ? QString() : QStringLiteral("Exporter"));
  _majProjet();
}

void BarreHautMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursMontage::surface());
  p.fillRect(QRect(0, height() - 1, width(), 1), CouleursMontage::ligne());
}

// The flag plein changes only the object name and the look of the full-screen button; the controls
// are otherwise the same in both uses.
TransportMontage::TransportMontage(ControleurMontage& c, Actions actions, bool plein, QWidget* parent)
    : QWidget(parent), _c(c), _plein(plein) {
  setObjectName(plein ? QStringLiteral("transportPlein") : QStringLiteral("transport"));
  setFixedHeight(kHauteurTransport);
  auto* pile = new QVBoxLayout(this);
  pile->setContentsMargins(0, 0, 0, 0);
  pile->setSpacing(0);
  _ligneTemps = new QHBoxLayout;
  _ligneTemps->setContentsMargins(0, 0, 0, 0);
  pile->addLayout(_ligneTemps);
  _ligne = new QHBoxLayout;
  pile->addLayout(_ligne, 1);
  _temps = new QLabel(this);
  _temps->setObjectName(QStringLiteral("temps"));
  _temps->setFont(Polices::texte(12));
  _temps->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  _temps->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::texte().name()));
  _gauche = new QHBoxLayout;
  _gauche->setSpacing(0);
  // Pushes the time against the buttons. This side and the one holding the full-screen button have
  // equal stretch, which keeps the playback buttons near the middle while both sides have room.
  _gauche->addStretch(1);
  _gauche->addWidget(_temps);
  _ligne->addLayout(_gauche, 1);
  // Created empty and sized by espacer. The layout owns the spacers once added; the members only
  // keep them reachable for later form changes.
  _ecartAvant = new QSpacerItem(0, 0);
  _ligne->addSpacerItem(_ecartAvant);
  auto* debut = new BoutonOutil(QStringLiteral("skip_previous"), QStringLiteral("Début (Accueil)"),
                                [this] { _c.deplacerTete(0); }, false, this);
  // The step is computed at each click, so it follows a change of the project's output rate. At 25
  // images per second, a playhead at 2.00 goes to 1.96.
  auto* precedente = new BoutonOutil(QStringLiteral("chevron_left"), QStringLiteral("Image précédente (←)"),
                                     [this] { _c.deplacerTete(_c.tete.valeur() - pasImage(_c.projet())); }, false, this);
  _lecture = new QToolButton(this);
  _lecture->setObjectName(QStringLiteral("lecture"));
  _lecture->setFixedSize(38, 38);
  _lecture->setFocusPolicy(Qt::NoFocus);
  _lecture->setCursor(Qt::PointingHandCursor);
  _lecture->setFont(Icones::police(22));
  // White in both palettes: on the light bar a hairline edge shows the disc.
  _lecture->setStyleSheet(QStringLiteral("QToolButton { background: white; color: black; border: %1; border-radius: 19px; }")
                              .arg(themeClair() ? QStringLiteral("1px solid %1").arg(CouleursMontage::ligne().name())
                                                : QStringLiteral("none")));
  // The callback is copied into the lambda because this class keeps no Actions member.
  connect(_lecture, &QToolButton::clicked, this, [f = actions.basculerLecture] {
    if (f) f();
  });
  auto* suivante = new BoutonOutil(QStringLiteral("chevron_right"), QStringLiteral("Image suivante (→)"),
                                   [this] { _c.deplacerTete(_c.tete.valeur() + pasImage(_c.projet())); }, false, this);
  auto* fin = new BoutonOutil(QStringLiteral("skip_next"), QStringLiteral("Fin (Fin)"),
                              [this] { _c.deplacerTete(_c.projet().duree()); }, false, this);
  debut->setObjectName(QStringLiteral("debut"));
  precedente->setObjectName(QStringLiteral("imagePrecedente"));
  suivante->setObjectName(QStringLiteral("imageSuivante"));
  fin->setObjectName(QStringLiteral("fin"));
  // The casts give the braced list a single element type, which the loop needs in order to deduce
  // it.
  for (QWidget* w : {static_cast<QWidget*>(debut), static_cast<QWidget*>(precedente), static_cast<QWidget*>(_lecture),
                     static_cast<QWidget*>(suivante), static_cast<QWidget*>(fin)}) {
    _ligne->addWidget(w);
  }
  _ecartApres = new QSpacerItem(0, 0);
  _ligne->addSpacerItem(_ecartApres);
  auto* ecran = new BoutonOutil(plein ? QStringLiteral("fullscreen_exit") : QStringLiteral("fullscreen"),
                                plein ? QStringLiteral("Quitter le plein écran (Échap)") : QStringLiteral("Aperçu plein écran (F)"),
                                actions.basculerPleinEcran, false, this);
  ecran->setObjectName(QStringLiteral("pleinEcran"));
  auto* droite = new QHBoxLayout;
  droite->addWidget(ecran);
  droite->addStretch(1);
  _ligne->addLayout(droite, 1);
  // What the row needs around a time of a known width, in each form.
  _temps->setMinimumWidth(100);
  espacer(*_ligne, *_ecartAvant, *_ecartApres, kEspacementSerre);
  _boutonsSerres = _ligne->minimumSize().width() - 100;
  espacer(*_ligne, *_ecartAvant, *_ecartApres, kEspacementLarge);
  _autourDuTemps = _ligne->minimumSize().width() - 100;
  connect(&_c.tete, &SignalObservable::change, this, &TransportMontage::_majTemps);
  connect(&_c, &ControleurMontage::change, this, &TransportMontage::_majTemps);
  connect(&_c.enLecture, &SignalObservable::change, this, &TransportMontage::_majLecture);
  _majTemps();
  _majLecture();
}

void TransportMontage::_majTemps() {
  const double tete = _c.tete.valeur();
  const double duree = _c.projet().duree();
  _temps->setText(formatTemps(tete) + QStringLiteral(" / ") + formatTemps(duree));
  // The playhead may lie past the end of the project, so the longer of the two times sets the
  // width.
  const int largeur = largeurTempsMax(QFontMetrics(_temps->font()), std::max(tete, duree));
  // The width changes only when the digits or length of the text do, so most playhead moves during
  // playback update the text without a new layout.
  if (largeur != _largeurTemps) {
    // Stored before _majForme, which reads it.
    _largeurTemps = largeur;
    _temps->setMinimumWidth(largeur);
    _majForme();
  }
}

void TransportMontage::_majForme() {
  // With 300 around the time and 120 for the time, a bar of 420 keeps one row and one of 419 moves
  // the time above. Neither figure depends on the current form, so the choice cannot flip back and
  // forth.
  const bool auDessus = width() < _autourDuTemps + _largeurTemps;
  if (auDessus == _tempsAuDessus) return;
  // Recorded before the layout changes: setFixedHeight below can trigger a resize that comes back
  // here, and that call must then return at once.
  _tempsAuDessus = auDessus;
  espacer(*_ligne, *_ecartAvant, *_ecartApres, auDessus ? kEspacementSerre : kEspacementLarge);
  _ligneTemps->setContentsMargins(0, auDessus ? kHautLigneTemps : 0, 0, 0);
  if (auDessus) {
    // A widget sits in one layout at a time, so it leaves the old one before joining the new one.
    // It stays a child of the bar throughout.
    _gauche->removeWidget(_temps);
    _ligneTemps->addWidget(_temps, 0, Qt::AlignHCenter);
    _temps->setAlignment(Qt::AlignCenter);
  } else {
    _ligneTemps->removeWidget(_temps);
    // The stretch never left this layout, so appending puts the time after it again, beside the
    // buttons.
    _gauche->addWidget(_temps);
    _temps->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  const int ligneTemps = kHautLigneTemps + QFontMetrics(_temps->font()).height();
  // The buttons keep their 44 pixels and the bar grows: with a font height of 15, it becomes 44 +
  // 6 + 15 = 65.
  setFixedHeight(kHauteurTransport + (auDessus ? ligneTemps : 0));
}

void TransportMontage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _majForme();
}

// The icon shows what a click will do, so it is pause while playing. It follows the controller's
// state and not the click, and stays right when playback starts or stops by other means.
void TransportMontage::_majLecture() {
  const bool enLecture = _c.enLecture.valeur();
  _lecture->setText(Icones::texte(Icones::code(enLecture ? u"pause" : u"play_arrow")));
  _lecture->setToolTip(enLecture ? QStringLiteral("Pause (Espace)") : QStringLiteral("Lecture (Espace)"));
}

void TransportMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursMontage::surface());
}
