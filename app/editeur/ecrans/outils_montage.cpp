/*
 * Derives the tools from the controller's project and selection, and shows them as a row of
 * painted buttons. calculerOutils gives a fixed-order list in which a tool without an action is
 * inert. The bar builds one button for each entry; at each `change` signal it computes the list
 * again and hands entry i to button i, so the buttons stay and their content moves. The scroll
 * area's hidden scroll bar holds the row's position: the wheel, defiler and the thin visible bar
 * act through it.
 */
#include "outils_montage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "commun_montage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/apparence/controles/tooltip_delay.h>
#include <app/apparence/icones.h>
#include <app/apparence/polices.h>

namespace {
// The bar's height; the margin above and under the row of 46-high buttons, the thin scroll bar
// running in the one under; the row's side margins.
constexpr int kHauteur = 54;
// The sizes are tied together: 4 + 46 + 4 makes the bar's 54, and the thin scroll bar is as thick
// as this margin, so one cannot change alone.
constexpr int kMarge = 4;
constexpr int kMargeCote = 8;
}  // namespace

// The actions keep a reference to the controller, so neither the list nor a button holding one of
// its actions may be used after the controller is gone.
std::vector<OutilMontage> calculerOutils(ControleurMontage& c) {
  const Projet& p = c.projet();
  const Element* s = c.elementSelectionne();
  const Piste* t = s ? p.pisteDe(s->id) : nullptr;
  // Without a selection there is no track and this is false: Diviser then depends on the project
  // not being empty, while the tools that need a clip test the selection too.
  const bool verrou = t != nullptr && t->verrouillee;
  const bool vide = p.tousLesElements().empty();
  const bool video = s && s->type == TypeElement::video;
  const bool audio = s && s->type == TypeElement::audio;
  // A video has sound of its own only until that sound is detached; from then on Volume and
  // Détacher l'audio are both inert for it.
  const bool sonVideo = video && s->sourceAAudio && !s->audioDetache;
  const QString verrouillee = QStringLiteral("Cette piste est verrouillée.");
  const QString selectionnez = QStringLiteral("Sélectionnez un clip sur la timeline.");
  const QString visuel = QStringLiteral("Sélectionnez un texte, une image ou une vidéo.");
  // Looks in the main track alone. With clips A, B, C there, A is begin() and gives false, B and C
  // give true; a clip of another track is not found and gives false.
  bool suitUnAutre = false;
  if (s) {
    const auto& clips = p.principale().elements;
    const auto trouve = std::find_if(clips.begin(), clips.end(), [s](const auto& e) { return e.get() == s; });
    suitUnAutre = trouve != clips.end() && trouve != clips.begin();
  }
  // An empty function is the mark of an inert tool: the button tests it to choose its tooltip, its
  // colours and whether a click does anything.
  auto si = [](bool actif, std::function<void()> action) { return actif ? std::move(action) : std::function<void()>{}; };
  // The name is captured by value, since the action is called long after the argument is gone.
  auto reglage = [&c](const QString& nom) { return [&c, nom] { c.ouvrirReglage(nom); }; };
  // The place in the list is what ties a tool to its button. A reason is given to active tools
  // too, but shown for inert ones: for Supprimer, a clip being selected leaves the lock as the
  // sole cause, hence the choice between the two texts.
  return {
      {QStringLiteral("content_cut"), QStringLiteral("Diviser"), si(!vide && !verrou, [&c] { c.diviser(); }),
       vide ? QStringLiteral("Ajoutez d'abord une vidéo.") : verrouillee},
      {QStringLiteral("delete"), QStringLiteral("Supprimer"), si(s && !verrou, [&c] { c.supprimerSelection(); }),
       s ? verrouillee : selectionnez},
      {QStringLiteral("content_copy"), QStringLiteral("Dupliquer"), si(s && !verrou, [&c] { c.dupliquerSelection(); }),
       s ? verrouillee : selectionnez},
      {QStringLiteral("speed"), QStringLiteral("Vitesse"), si(video || audio, reglage(QStringLiteral("vitesse"))),
       QStringLiteral("Sélectionnez un clip vidéo ou audio.")},
      {QStringLiteral("volume_up"), QStringLiteral("Volume"), si(audio || sonVideo, reglage(QStringLiteral("volume"))),
       video ? QStringLiteral("Ce clip n'a pas de son, ou son son a été détaché.")
             : QStringLiteral("Sélectionnez un clip vidéo ou audio.")},
      {QStringLiteral("auto_awesome"), QStringLiteral("Animation"), si(s && !audio, reglage(QStringLiteral("animation"))),
       visuel},
      {QStringLiteral("join_inner"), QStringLiteral("Transition"), si(suitUnAutre, reglage(QStringLiteral("transition"))),
       QStringLiteral("Sélectionnez un clip de la piste principale qui en suit un autre.")},
      {QStringLiteral("ads_click"), QStringLiteral("Effets de clic"),
       si(video && s->metadonnees.has_value(), reglage(QStringLiteral("effetsClic"))),
       video ? QStringLiteral("Disponible pour les vidéos enregistrées avec Orvane.")
             : QStringLiteral("Sélectionnez une vidéo enregistrée avec Orvane.")},
      {QStringLiteral("crop_rotate"), QStringLiteral("Rotation"), si(s && !audio, reglage(QStringLiteral("rotation"))),
       visuel},
      {QStringLiteral("call_split"), QStringLiteral("Détacher l'audio"),
       si(sonVideo && !verrou, [&c] { c.detacherAudioSelection(); }),
       QStringLiteral("Sélectionnez un clip vidéo qui a du son.")},
  };
}

BoutonOutilNomme::BoutonOutilNomme(OutilMontage outil, QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setTooltipDelay(this, 350);
  setCursor(Qt::PointingHandCursor);
  // An inert tool's button is not disabled and still emits clicked; calling its empty
  // std::function would throw.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_outil.action) _outil.action();
  });
  fixerOutil(std::move(outil));
}

// Asks for a repaint but no new layout: the size depends on the name alone, and calculerOutils
// puts the same name at the same place each time.
void BoutonOutilNomme::fixerOutil(OutilMontage outil) {
  _outil = std::move(outil);
  setObjectName(QStringLiteral("outil:") + _outil.nom);
  setToolTip(_outil.action ? _outil.nom : _outil.raison);
  update();
}

QSize BoutonOutilNomme::sizeHint() const {
  // The name's width plus 16, rounded up, with a floor of 64: a name 40.2 wide gives 57 and so 64,
  // one 70.3 wide gives 87.
  const QFontMetricsF mesure(Polices::texte(10.5));
  return {std::max(64, static_cast<int>(std::ceil(mesure.horizontalAdvance(_outil.nom) + 16))), 46};
}

void BoutonOutilNomme::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool actif = static_cast<bool>(_outil.action);
  if (actif && underMouse()) {
    QPainterPath forme;
    forme.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(forme, CouleursMontage::sureleve());
  }
  QColor couleur = actif ? CouleursMontage::texte() : CouleursMontage::secondaire();
  if (!actif) p.setOpacity(0.55);
  // The icon covers y 5 to 24 and the name's box 26 to 42, inside the 46 of sizeHint; these
  // offsets and that height go together.
  p.drawPixmap(QPointF((width() - 19) / 2.0, 5),
               Icones::pixmap(Icones::code(_outil.icone), 19, couleur, devicePixelRatioF()));
  p.setFont(Polices::texte(10.5));
  p.setPen(couleur);
  p.drawText(QRectF(0, 26, width(), 16), Qt::AlignCenter, _outil.nom);
}

OutilsContextuels::OutilsContextuels(ControleurMontage& c, QWidget* parent) : QWidget(parent), _c(c) {
  setObjectName(QStringLiteral("barreOutils"));
  setFixedHeight(kHauteur);
  _defilement = new QScrollArea(this);
  _defilement->setFrameShape(QFrame::NoFrame);
  _defilement->setWidgetResizable(true);
  _defilement->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The toolkit's bar would take its height off the buttons: the row's own thin bar runs in the
  // margin under them.
  _defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the surface colour filled by paintEvent show through the scroll area and the row.
  _defilement->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  _defilement->viewport()->installEventFilter(this);
  auto* rangee = new QWidget;
  auto* ligne = new QHBoxLayout(rangee);
  ligne->setContentsMargins(kMargeCote, kMarge, kMargeCote, kMarge);
  ligne->setSpacing(2);
  // With its twin after the buttons, this centres the row in a wide bar; in a narrow one both
  // shrink to nothing and the row scrolls.
  ligne->addStretch(1);
  for (OutilMontage& outil : calculerOutils(_c)) {
    auto* bouton = new BoutonOutilNomme(std::move(outil), rangee);
    // Its icon and name are painted at fixed places: a narrower button would cut them.
    bouton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Kept in the list's order, which _majOutils relies on. The row widget owns the buttons.
    _boutons.push_back(bouton);
    ligne->addWidget(bouton);
  }
  ligne->addStretch(1);
  _defilement->setWidget(rangee);
  auto* racine = new QHBoxLayout(this);
  racine->setContentsMargins(0, 0, 0, 0);
  racine->addWidget(_defilement);

  _barre = new QScrollBar(Qt::Horizontal, this);
  _barre->setObjectName(QStringLiteral("defilementOutils"));
  // The program's scroll bars, colours and all, only thinner and flush with the margin.
  _barre->setStyleSheet(QStringLiteral("QScrollBar:horizontal { height: %1px; }"
                                       "QScrollBar::handle:horizontal { margin: 0; border-radius: %2px; }")
                            .arg(kMarge)
                            .arg(kMarge / 2));
  QScrollBar* cachee = _defilement->horizontalScrollBar();
  // A row of 900 in a viewport of 700 gives the range 0 to 200 and a page of 700; a row that fits
  // gives 0 to 0 and hides the thin bar.
  connect(cachee, &QScrollBar::rangeChanged, this, [this](int minimum, int maximum) {
    _barre->setRange(minimum, maximum);
    _barre->setPageStep(_defilement->viewport()->width());
    _barre->setVisible(maximum > minimum);
  });
  // The two bars drive each other without looping, because setValue emits valueChanged only when
  // the value really changes.
  connect(cachee, &QScrollBar::valueChanged, _barre, &QScrollBar::setValue);
  connect(_barre, &QScrollBar::valueChanged, cachee, &QScrollBar::setValue);
  _barre->hide();
  connect(&_c, &ControleurMontage::change, this, &OutilsContextuels::_majOutils);
}

int OutilsContextuels::defilementMax() const { return _defilement->horizontalScrollBar()->maximum(); }

void OutilsContextuels::defiler(int x) { _defilement->horizontalScrollBar()->setValue(x); }

bool OutilsContextuels::eventFilter(QObject* objet, QEvent* evenement) {
  // A mouse wheel turns the row sideways: it has no other way to go.
  if (objet == _defilement->viewport() && evenement->type() == QEvent::Wheel) {
    const auto* roue = static_cast<QWheelEvent*>(evenement);
    const QPoint pas = roue->angleDelta();
    // The stronger axis wins, so a sideways wheel works too. A usual notch down is -120 and moves
    // the row 60 pixels to the right.
    const int delta = std::abs(pas.x()) > std::abs(pas.y()) ? pas.x() : pas.y();
    QScrollBar* cachee = _defilement->horizontalScrollBar();
    cachee->setValue(cachee->value() - delta / 2);
    return true;
  }
  return QWidget::eventFilter(objet, evenement);
}

// The thin bar is in no layout, so it is placed by hand, and raised because the scroll area covers
// the whole widget. The page step is set here as well, since a resize may leave the range as it
// was.
void OutilsContextuels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _barre->setGeometry(kMargeCote, height() - kMarge, width() - 2 * kMargeCote, kMarge);
  _barre->setPageStep(_defilement->viewport()->width());
  _barre->raise();
}

BoutonOutilNomme* OutilsContextuels::bouton(const QString& nom) const {
  for (BoutonOutilNomme* b : _boutons) {
    if (b->outil().nom == nom) return b;
  }
  return nullptr;
}

void OutilsContextuels::_majOutils() {
  std::vector<OutilMontage> outils = calculerOutils(_c);
  for (std::size_t i = 0; i < outils.size() && i < _boutons.size(); ++i) _boutons[i]->fixerOutil(std::move(outils[i]));
}

void OutilsContextuels::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursMontage::surface());
}
