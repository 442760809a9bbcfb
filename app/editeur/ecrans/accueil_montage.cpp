/*
 * Shows the home of the video editor: buttons to start a project or import videos, a banner naming
 * unreadable project files, and a grid of cards for the recent projects. recharger reads the
 * store, keeps the summaries and has the cards rebuilt and placed; opening, renaming and deleting
 * end by calling it again. These actions are coroutines during which the widget can be destroyed,
 * so they hold a QPointer to it and check it before touching members after a wait. Card callbacks
 * carry their own copy of the summary, as the list is replaced at each reload.
 */
#include "accueil_montage.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "commun_montage.h"
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/controles/elided_text.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/spinner.h>
#include "editeur_montage.h"
#include <app/editeur/modele/formats.h>
#include <app/apparence/icones.h>
#include <app/editeur/modele/identifiants.h>
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include <app/editeur/modele/projet.h>
#include <app/editeur/ffmpeg/sondages.h>

// Splits the local time into a calendar day and the time since its midnight, with no time zone
// conversion. Rounding down, and not towards zero, keeps the day right before 1970 too. Seconds
// are dropped: 5 March 2024 at 09:07:42 reads "05/03/2024 à 09:07".
QString formatDate(const HeureLocale& date) {
  using namespace std::chrono;
  const local_days jour = floor<days>(date);
  const year_month_day ymd(jour);
  const hh_mm_ss<microseconds> temps(date - jour);
  const auto deux = [](long n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
  return deux(static_cast<unsigned>(ymd.day())) + QLatin1Char('/') + deux(static_cast<unsigned>(ymd.month())) +
         QLatin1Char('/') + QString::number(static_cast<int>(ymd.year())) + QStringLiteral(" à ") +
         deux(temps.hours().count()) + QLatin1Char(':') + deux(temps.minutes().count());
}

// Names up to ten files and counts the rest: for 12 files, ten names followed by " et 2 autres".
// An empty list yields a sentence about 0 projects, so the caller hides the banner in that case.
QString texteIllisibles(const QStringList& fichiers) {
  constexpr int kNommesMax = 10;
  QString noms = fichiers.mid(0, kNommesMax).join(QStringLiteral(", "));
  if (fichiers.size() > kNommesMax) noms += QStringLiteral(" et %1 autres").arg(fichiers.size() - kNommesMax);
  if (fichiers.size() == 1) return QStringLiteral("Un projet n'a pas pu être ouvert : ") + noms;
  return QStringLiteral("%1 projets n'ont pas pu être ouverts : ").arg(fichiers.size()) + noms;
}

// Cuts after the last separator of either kind, then at the last dot: "/v/a.b.mp4" gives "a.b". A
// path without separator works as well, since -1 + 1 starts at 0. A dot in first place is kept, so
// ".mp4" does not become an empty name.
QString sansExtension(const QString& chemin) {
  const qsizetype barre = std::max(chemin.lastIndexOf(QLatin1Char('/')), chemin.lastIndexOf(QLatin1Char('\\')));
  const QString nom = chemin.mid(barre + 1);
  const qsizetype point = nom.lastIndexOf(QLatin1Char('.'));
  return point >= 1 ? nom.left(point) : nom;
}

VignetteProjet::VignetteProjet(QString source, QWidget* parent) : QWidget(parent), _source(std::move(source)) {
  setObjectName(QStringLiteral("vignette"));
  lancerDetache(_sonder(), "editor home");
  // Thumbnails arrive after the first paint, and the signal does not go through this widget's
  // source: whatever the revision, it repaints and asks again.
  connect(&Miniatures::instance(), &Miniatures::revisionChangee, this, qOverload<>(&QWidget::update));
}

// Reads the length and the kind of the source, which paintEvent needs before it can draw a
// picture. The card may be deleted by a reload while the probe runs, so no member is touched after
// the wait until the guard is checked.
QCoro::Task<> VignetteProjet::_sonder() {
  QPointer<VignetteProjet> garde(this);
  try {
    const InfosMedia infos = co_await Sondages::lire(_source);
    if (!garde) co_return;
    _duree = infos.duree;
    _estImage = infos.estImage;
    update();
  } catch (...) {
    // No picture: the card stays dark.
  }
}

void VignetteProjet::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  // Until the probe has answered, or if it failed, _duree is empty and the black background is all
  // that shows.
  if (_duree) peindreVignette(p, QRectF(rect()), _source, *_duree, _estImage);
}

namespace {

// A card of the home: picture, name, length and date, and the "Plus" menu.
class CarteProjet : public QWidget {
 public:
  // The summary is read only while the card is built; later clicks go through the two callbacks,
  // which must therefore hold what they need.
  CarteProjet(const ResumeProjet& resume, std::function<void()> ouvrir, std::function<void(QString)> menu,
              QWidget* parent)
      : QWidget(parent), _ouvrir(std::move(ouvrir)) {
    // AccueilMontage::carte finds a card by this name, so the prefix must stay the same in both
    // places.
    setObjectName(QStringLiteral("carte:") + resume.id);
    setCursor(Qt::PointingHandCursor);
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 8);
    colonne->setSpacing(6);
    // A project may have no source, or one that has since been moved or deleted; a film icon then
    // takes the picture's place and no probe is started.
    if (resume.source && QFileInfo(*resume.source).isFile()) {
      _image = new VignetteProjet(*resume.source, this);
    } else {
      auto* film = new QLabel(Icones::texte(Icones::code(u"movie")), this);
      film->setObjectName(QStringLiteral("iconeFilm"));
      film->setFont(Icones::police(34));
      film->setAlignment(Qt::AlignCenter);
      film->setStyleSheet(QStringLiteral("background: black; color: #6a6a78;"));
      _image = film;
    }
    colonne->addWidget(_image, 1);
    auto* bas = new QHBoxLayout;
    bas->setContentsMargins(10, 0, 4, 0);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    _nom = new QLabel(this);
    _nom->setObjectName(QStringLiteral("nom"));
    _nom->setFont(Polices::texte(13, QFont::DemiBold));
    _nom->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::texte().name()));
    // With an ignored width, a long name cannot force the card wider than its place in the grid;
    // the text is shortened instead and the tooltip gives it in full.
    _nom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    (new ElidedText(*_nom))->setText(resume.nom);
    _nom->setToolTip(resume.nom);
    auto* ligne = new QLabel(this);
    ligne->setObjectName(QStringLiteral("ligne"));
    ligne->setFont(Polices::texte(11));
    ligne->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::secondaire().name()));
    ligne->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    (new ElidedText(*ligne))->setText(formatTemps(resume.duree, false) + QStringLiteral(" · ") + formatDate(resume.modifieLe));
    textes->addWidget(_nom);
    textes->addWidget(ligne);
    bas->addLayout(textes, 1);
    // A child with its own mouse handling: pressing it opens the menu and does not reach the card,
    // so the project is not opened.
    auto* plus = new QToolButton(this);
    plus->setObjectName(QStringLiteral("plus"));
    plus->setToolTip(QStringLiteral("Plus"));
    plus->setText(Icones::texte(Icones::code(u"more_vert")));
    plus->setFont(Icones::police(18));
    plus->setAutoRaise(true);
    plus->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
                            .arg(CouleursMontage::texte().name()));
    plus->setPopupMode(QToolButton::InstantPopup);
    auto* entrees = new MenuOrvane(plus);
    // The callback receives a keyword. _construireCartes compares it with "renommer" and takes
    // whatever else comes as a deletion, so a new entry here needs its own branch there first.
    connect(entrees->ajouter(QStringLiteral("Renommer"), QStringLiteral("edit")), &QAction::triggered, this,
            [menu] { menu(QStringLiteral("renommer")); });
    connect(entrees->ajouter(QStringLiteral("Supprimer"), QStringLiteral("delete")), &QAction::triggered, this,
            [menu] { menu(QStringLiteral("supprimer")); });
    plus->setMenu(entrees);
    bas->addWidget(plus, 0, Qt::AlignVCenter);
    colonne->addLayout(bas);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forme;
    // Pulled in by half a pixel so that the 1-pixel outline, drawn centred on the path, falls
    // inside the widget and is not clipped.
    forme.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(forme, CouleursMontage::surface());
    p.setPen(QPen(CouleursMontage::ligne(), 1));
    p.drawPath(forme);
  }
  // The press is taken so that its release comes back here, wherever on the card it fell.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  // As with a button, sliding off the card before letting go cancels the click.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _ouvrir) _ouvrir();
  }

 private:
  std::function<void()> _ouvrir;
  QWidget* _image;
  QLabel* _nom;
};

}  // namespace

AccueilMontage::AccueilMontage(EnvironnementMontage environnement, QWidget* parent)
    : QWidget(parent), _env(std::move(environnement)) {
  setObjectName(QStringLiteral("accueilMontage"));
  auto* racine = new QVBoxLayout(this);
  racine->setContentsMargins(0, 0, 0, 0);
  racine->setSpacing(0);
  // Title bar: its back arrow closes the home.
  auto* barre = new QWidget(this);
  barre->setFixedHeight(52);
  auto* ligneBarre = new QHBoxLayout(barre);
  ligneBarre->setContentsMargins(12, 0, 12, 0);
  auto* retour = new QToolButton(barre);
  retour->setObjectName(QStringLiteral("retour"));
  retour->setToolTip(QStringLiteral("Retour"));
  retour->setText(Icones::texte(Icones::code(u"arrow_back")));
  retour->setFont(Icones::police(20));
  retour->setAutoRaise(true);
  connect(retour, &QToolButton::clicked, this, [this] {
    // There may be no navigator above this widget, in which case the arrow does nothing.
    if (Navigateur* n = Navigateur::de(this)) n->pop();
  });
  auto* titre = new QLabel(QStringLiteral("Montage"), barre);
  titre->setFont(Polices::texte(16, QFont::Bold));
  titre->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::texte().name()));
  retour->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(CouleursMontage::texte().name()));
  ligneBarre->addWidget(retour);
  ligneBarre->addWidget(titre);
  ligneBarre->addStretch(1);
  racine->addWidget(barre);

  auto* defilement = new QScrollArea(this);
  defilement->setFrameShape(QFrame::NoFrame);
  defilement->setWidgetResizable(true);
  // The scroll area and its content are made transparent so that the colour filled in by
  // paintEvent shows behind the cards.
  defilement->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  defilement->viewport()->setAutoFillBackground(false);
  auto* contenu = new QWidget;
  contenu->setAttribute(Qt::WA_TranslucentBackground);
  auto* centre = new QHBoxLayout(contenu);
  centre->setContentsMargins(20, 12, 20, 20);
  auto* colonne = new QVBoxLayout;
  colonne->setSpacing(14);
  auto* boutons = new QHBoxLayout;
  boutons->setSpacing(10);
  auto* nouveauProjet = new BoutonPanneau(Icones::code(u"add"), QStringLiteral("Nouveau projet"),
                                          [this] { lancerDetache(nouveau(false), "editor home"); }, true, contenu);
  nouveauProjet->setObjectName(QStringLiteral("nouveauProjet"));
  auto* importer = new BoutonPanneau(Icones::code(u"upload"), QStringLiteral("Importer des vidéos"),
                                     [this] { lancerDetache(nouveau(true), "editor home"); }, false, contenu);
  importer->setObjectName(QStringLiteral("importerVideos"));
  boutons->addWidget(nouveauProjet);
  boutons->addWidget(importer);
  boutons->addStretch(1);
  colonne->addLayout(boutons);
  auto* legende = new QLabel(QStringLiteral("PROJETS RÉCENTS"), contenu);
  QFont police = Polices::texte(11, QFont::Bold, 0.8);
  legende->setFont(police);
  legende->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::secondaire().name()));
  colonne->addWidget(legende);
  // Project files the store could not read stay on disk as they are; the home names them.
  _bandeauIllisibles = new QWidget(contenu);
  _bandeauIllisibles->setObjectName(QStringLiteral("projetsIllisibles"));
  teinterAvertissement(*_bandeauIllisibles, 8);
  auto* ligneIllisibles = new QHBoxLayout(_bandeauIllisibles);
  ligneIllisibles->setContentsMargins(12, 8, 12, 8);
  ligneIllisibles->setSpacing(10);
  auto* icone = new QLabel(Icones::texte(Icones::code(u"error_outline")), _bandeauIllisibles);
  icone->setFont(Icones::police(18));
  ligneIllisibles->addWidget(icone, 0, Qt::AlignTop);
  _texteIllisibles = new QLabel(_bandeauIllisibles);
  _texteIllisibles->setObjectName(QStringLiteral("texteIllisibles"));
  _texteIllisibles->setWordWrap(true);
  // File names are shown as they are: with automatic detection, a name containing markup could be
  // rendered as rich text.
  _texteIllisibles->setTextFormat(Qt::PlainText);
  _texteIllisibles->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ligneIllisibles->addWidget(_texteIllisibles, 1);
  _bandeauIllisibles->hide();
  colonne->addWidget(_bandeauIllisibles);
  _liste = new QWidget(contenu);
  auto* pileListe = new QVBoxLayout(_liste);
  pileListe->setContentsMargins(0, 0, 0, 0);
  // The spinner, the empty notice and the grid share this place. recharger shows the spinner
  // alone, then _construireCartes picks one of the other two depending on whether there are
  // projects.
  _attente = new Spinner(22, 2, _liste);
  pileListe->addWidget(_attente, 0, Qt::AlignHCenter);
  _vide = new QLabel(frenchNoBreakSpaces(QStringLiteral("Aucun projet pour l'instant. Créez-en un, ou importez des vidéos.")), _liste);
  _vide->setObjectName(QStringLiteral("aucunProjet"));
  _vide->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::secondaire().name()));
  _vide->setWordWrap(true);
  pileListe->addWidget(_vide);
  _grille = new QWidget(_liste);
  _grille->setObjectName(QStringLiteral("grille"));
  // The cards are placed by hand and not by a layout, so the grid's resizes have to be watched;
  // eventFilter answers them.
  _grille->installEventFilter(this);
  pileListe->addWidget(_grille);
  _vide->hide();
  _grille->hide();
  colonne->addWidget(_liste);
  colonne->addStretch(1);
  // Keeps the column at 960 pixels at most in a wide window.
  auto* limite = new QWidget(contenu);
  limite->setMaximumWidth(960);
  limite->setLayout(colonne);
  centre->addWidget(limite, 1);
  // The scroll area takes ownership of the content, which was created without a parent.
  defilement->setWidget(contenu);
  racine->addWidget(defilement, 1);
  // Must come last: recharger uses the spinner, the notice and the grid before its first wait, so
  // they have to exist by then.
  lancerDetache(recharger(), "editor home");
}

AccueilMontage::~AccueilMontage() = default;

// Searches by object name and returns null when the project has no card. The pointer is good until
// the next reload, which deletes the cards.
QWidget* AccueilMontage::carte(const QString& id) const {
  for (QWidget* c : _cartes) {
    if (c->objectName() == QStringLiteral("carte:") + id) return c;
  }
  return nullptr;
}

QCoro::Task<> AccueilMontage::recharger() {
  QPointer<AccueilMontage> garde(this);
  // Numbers the reloads so that the latest wins. If a second starts while the first waits, the
  // counter goes from 1 to 2; the first then finds 1 != 2 and leaves without overwriting newer
  // data.
  const int generation = ++_generation;
  _charge = false;
  _attente->show();
  _vide->hide();
  _grille->hide();
  // Here the store and the arguments of every awaited call are named locals: g++ 12 destroys
  // temporaries of a co_await too early.
  const StockageProjets projets = _env.projets();
  ProjetsRecents recents = co_await projets.recents();
  // A later reload replaces this one.
  if (!garde || generation != _generation) co_return;
  _resumes = std::move(recents.resumes);
  _illisibles = std::move(recents.illisibles);
  _texteIllisibles->setText(frenchNoBreakSpaces(texteIllisibles(_illisibles)));
  _texteIllisibles->setToolTip(_illisibles.join(u'\n'));
  _bandeauIllisibles->setVisible(!_illisibles.isEmpty());
  _charge = true;
  _attente->hide();
  _construireCartes();
  // Sent once the cards exist, so a listener can already look them up with carte.
  emit recharge();
}

void AccueilMontage::_construireCartes() {
  // The cards are deleted at once, so the list of pointers is emptied right after and a coroutine
  // started from a card must not rely on it. Each action holds its own summary.
  qDeleteAll(_cartes);
  _cartes.clear();
  _vide->setVisible(_resumes.isEmpty());
  _grille->setVisible(!_resumes.isEmpty());
  for (const ResumeProjet& resume : _resumes) {
    auto* carte = new CarteProjet(
        resume, [this, resume] { lancerDetache(ouvrirCarte(resume), "editor home"); },
        [this, resume](const QString& valeur) {
          lancerDetache(valeur == QLatin1String("renommer") ? renommer(resume) : supprimer(resume), "editor home");
        },
        _grille);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    carte->show();
    _cartes << carte;
  }
  _placerCartes();
}

// Rounding the column count up keeps a card at 240 pixels wide or less. For a width of 960: (960 +
// 14) / 254 = 3.8, so 4 columns, cards of (960 - 42) / 4 = 229.5 and a height of 229.5 / 1.15,
// about 199.6.
void AccueilMontage::_placerCartes() {
  // The grid has no width before it is laid out; the list's width serves until then, and the floor
  // of 1 keeps the sizes positive.
  const double largeur = std::max(1, _grille->width() > 0 ? _grille->width() : _liste->width());
  const double ecart = 14;
  const int colonnes = std::max(1, static_cast<int>(std::ceil((largeur + ecart) / (240 + ecart))));
  const double carteL = (largeur - ecart * (colonnes - 1)) / colonnes;
  const double carteH = carteL / 1.15;
  for (int i = 0; i < _cartes.size(); ++i) {
    const int ligne = i / colonnes;
    const int colonne = i % colonnes;
    _cartes[i]->setGeometry(QRectF(colonne * (carteL + ecart), ligne * (carteH + ecart), carteL, carteH).toRect());
  }
  // Whole division rounded up: 9 cards in 4 columns give (9 + 3) / 4 = 3 rows, and no cards give
  // 0.
  const int lignes = (static_cast<int>(_cartes.size()) + colonnes - 1) / colonnes;
  // Without a layout the grid has no height of its own, so the scroll area learns it from this
  // minimum. Three rows of 199.6 with two gaps of 14 come to 627 pixels.
  _grille->setMinimumHeight(static_cast<int>(std::ceil(lignes * carteH + std::max(0, lignes - 1) * ecart)));
}

void AccueilMontage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The grid's width is known once the layout placed it.
  QMetaObject::invokeMethod(this, [garde = QPointer<AccueilMontage>(this)] {
    if (garde) garde->_placerCartes();
  }, Qt::QueuedConnection);
}

bool AccueilMontage::eventFilter(QObject* objet, QEvent* evenement) {
  // The cards follow the grid's own width.
  if (objet == _grille && evenement->type() == QEvent::Resize) _placerCartes();
  // The event is passed on and not consumed, so the grid still handles its own resize.
  return QWidget::eventFilter(objet, evenement);
}

void AccueilMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursMontage::fond());
}

// Starts a project, named after the first chosen file or "Nouveau montage" when created empty. An
// import whose file picker returns nothing stops here, so cancelling does not open an empty
// editor.
QCoro::Task<> AccueilMontage::nouveau(bool importer) {
  QPointer<AccueilMontage> garde(this);
  QStringList fichiers;
  if (importer) {
    fichiers = co_await _env.videos(this);
    if (!garde || fichiers.isEmpty()) co_return;
  }
  const QString nom = fichiers.isEmpty() ? QStringLiteral("Nouveau montage") : sansExtension(fichiers.first());
  Projet projet(nouvelId(QStringLiteral("m")), nom);
  co_await _ouvrir(std::move(projet), fichiers);
}

// The summary is taken by value because the card that started this can be deleted during the wait.
// If the store returns no project, nothing opens and the list stays as it is.
QCoro::Task<> AccueilMontage::ouvrirCarte(ResumeProjet resume) {
  QPointer<AccueilMontage> garde(this);
  const StockageProjets projets = _env.projets();
  std::optional<Projet> projet = co_await projets.charger(resume.id);
  if (!garde || !projet) co_return;
  QStringList aucunFichier;
  co_await _ouvrir(std::move(*projet), std::move(aucunFichier));
}

// Shared end of nouveau and ouvrirCarte. The editor gets the project and the files to import, and
// its ownership passes to the navigator. Once push completes, the list is read again so that
// changes made in the editor appear; without a navigator nothing happens.
QCoro::Task<> AccueilMontage::_ouvrir(Projet projet, QStringList fichiers) {
  QPointer<AccueilMontage> garde(this);
  Navigateur* navigateur = Navigateur::de(this);
  if (navigateur == nullptr) co_return;
  std::unique_ptr<QWidget> editeur =
      std::make_unique<EditeurMontage>(std::move(projet), fichiers, QHash<QString, QString>{}, _env);
  co_await navigateur->push(std::move(editeur));
  if (garde) co_await recharger();
}

QCoro::Task<> AccueilMontage::renommer(ResumeProjet resume) {
  QPointer<AccueilMontage> garde(this);
  const std::optional<QString> reponse = co_await demanderNomProjet(this, resume.nom);
  // A dismissed dialog and a name made of spaces are treated alike: nothing is written. Otherwise
  // the name is stored without its outer spaces.
  if (!garde || !reponse || reponse->trimmed().isEmpty()) co_return;
  try {
    const StockageProjets projets = _env.projets();
    const QString nom = reponse->trimmed();
    co_await projets.renommer(resume.id, nom);
  } catch (...) {
    co_return;  // the list stays as it is
  }
  // Outside the try block, so that a failure while reloading is not swallowed as if the renaming
  // had failed.
  if (garde) co_await recharger();
}

// Deletes after confirmation only, then reloads. If the store throws, the list is left unchanged
// and the card remains.
QCoro::Task<> AccueilMontage::supprimer(ResumeProjet resume) {
  QPointer<AccueilMontage> garde(this);
  const bool oui = co_await confirmerSuppression(this, resume.nom);
  if (!garde || !oui) co_return;
  try {
    const StockageProjets projets = _env.projets();
    co_await projets.supprimer(resume.id);
  } catch (...) {
    co_return;
  }
  if (garde) co_await recharger();
}
