#include "outils_montage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <algorithm>

#include "commun_montage.h"
#include "controleur_montage.h"
#include "icones.h"
#include "polices.h"

std::vector<OutilMontage> calculerOutils(ControleurMontage& c) {
  const Projet& p = c.projet();
  const Element* s = c.elementSelectionne();
  const Piste* t = s ? p.pisteDe(s->id) : nullptr;
  const bool verrou = t != nullptr && t->verrouillee;
  const bool vide = p.tousLesElements().empty();
  const bool video = s && s->type == TypeElement::video;
  const bool audio = s && s->type == TypeElement::audio;
  const bool sonVideo = video && s->sourceAAudio && !s->audioDetache;
  const QString verrouillee = QStringLiteral("Cette piste est verrouillée.");
  const QString selectionnez = QStringLiteral("Sélectionnez un clip sur la timeline.");
  const QString visuel = QStringLiteral("Sélectionnez un texte, une image ou une vidéo.");
  bool suitUnAutre = false;
  if (s) {
    const auto& clips = p.principale().elements;
    const auto trouve = std::find_if(clips.begin(), clips.end(), [s](const auto& e) { return e.get() == s; });
    suitUnAutre = trouve != clips.end() && trouve != clips.begin();
  }
  auto si = [](bool actif, std::function<void()> action) { return actif ? std::move(action) : std::function<void()>{}; };
  auto reglage = [&c](const QString& nom) { return [&c, nom] { c.ouvrirReglage(nom); }; };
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
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (_outil.action) _outil.action();
  });
  fixerOutil(std::move(outil));
}

void BoutonOutilNomme::fixerOutil(OutilMontage outil) {
  _outil = std::move(outil);
  setObjectName(QStringLiteral("outil:") + _outil.nom);
  setToolTip(_outil.action ? _outil.nom : _outil.raison);
  update();
}

QSize BoutonOutilNomme::sizeHint() const {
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
  p.drawPixmap(QPointF((width() - 19) / 2.0, 5),
               Icones::pixmap(Icones::code(_outil.icone), 19, couleur, devicePixelRatioF()));
  p.setFont(Polices::texte(10.5));
  p.setPen(couleur);
  p.drawText(QRectF(0, 26, width(), 16), Qt::AlignCenter, _outil.nom);
}

OutilsContextuels::OutilsContextuels(ControleurMontage& c, QWidget* parent) : QWidget(parent), _c(c) {
  setObjectName(QStringLiteral("barreOutils"));
  setFixedHeight(54);
  auto* defilement = new QScrollArea(this);
  defilement->setFrameShape(QFrame::NoFrame);
  defilement->setWidgetResizable(true);
  defilement->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  defilement->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* rangee = new QWidget;
  auto* ligne = new QHBoxLayout(rangee);
  ligne->setContentsMargins(8, 4, 8, 4);
  ligne->setSpacing(2);
  ligne->addStretch(1);
  for (OutilMontage& outil : calculerOutils(_c)) {
    auto* bouton = new BoutonOutilNomme(std::move(outil), rangee);
    _boutons.push_back(bouton);
    ligne->addWidget(bouton);
  }
  ligne->addStretch(1);
  defilement->setWidget(rangee);
  auto* racine = new QHBoxLayout(this);
  racine->setContentsMargins(0, 0, 0, 0);
  racine->addWidget(defilement);
  connect(&_c, &ControleurMontage::change, this, &OutilsContextuels::_majOutils);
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
