/*
 * Runs the export of a project as a dialog with four views: settings, render, result and error.
 * _fixerPhase switches between them: it selects the page and its row of buttons by the phase's
 * number, refreshes the texts and fits the height. The choices live in fields that the controls
 * write and _majReglages shows again, and options turns them into a request. exporter awaits the
 * render on a copy of the project and picks the next phase from its outcome, while rappel feeds
 * the progress. ouvrirExport shows the dialog and waits for its end.
 */
#include "dialogue_export.h"

#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "commun_montage.h"
#include <app/apparence/controles/feuille_dialogue.h>
#include <app/apparence/controles/chip_choice.h>
#include <app/apparence/controles/hint.h>
#include <app/apparence/controles/panel.h>
#include <app/apparence/controles/segmented.h>
#include <app/apparence/controles/setting_row.h>
#include <app/apparence/controles/stat.h>
#include <app/apparence/controles/themed_text.h>
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/modele/formats.h>
#include <app/editeur/modele/geometrie.h>
#include <app/apparence/icones.h>
#include <orvane_capture/orvane_capture.h>
#include <app/apparence/polices.h>
#include <app/editeur/modele/sortie_export.h>

QString nomPropre(const QString& nom) {
  QString propre = nom;
  for (QChar& c : propre) {
    if (QStringLiteral("\\/:*?\"<>|").contains(c)) c = QLatin1Char(' ');
  }
  // A name beginning with a point is a hidden file, which neither ls nor a file manager shows.
  qsizetype debut = 0;
  while (debut < propre.size() && (propre[debut] == u'.' || propre[debut].isSpace())) ++debut;
  propre = propre.mid(debut).trimmed();
  return propre.isEmpty() ? QStringLiteral("Montage") : propre;
}

QString dossierVideosParDefaut() {
  // The folder takes go to: $XDG_VIDEOS_DIR, else the system's movies folder (~/Videos).
  QString videos = qEnvironmentVariable("XDG_VIDEOS_DIR");
  if (!QDir::isAbsolutePath(videos)) videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // The folder must exist already, as it is not created here; otherwise HOME is used, and the
  // temporary folder when HOME is unset or relative.
  if (!videos.isEmpty() && QFileInfo(videos).isDir()) return QDir::cleanPath(videos);
  const QString base = qEnvironmentVariable("HOME");
  return QDir::isAbsolutePath(base) ? base : QDir::tempPath();
}

QString cheminSortieLibre(const QString& dossier, const QString& nom, const QStringList& sources) {
  QStringList pris;
  // Both sides of the comparison are made absolute and clean, so two spellings of one path match.
  // A source that is missing from the disk keeps its name taken too.
  for (const QString& s : sources) pris << QDir::cleanPath(QFileInfo(s).absoluteFilePath());
  const QString base = QDir(dossier).filePath(nomPropre(nom));
  auto libre = [&pris](const QString& chemin) {
    return !QFileInfo::exists(chemin) && !pris.contains(QDir::cleanPath(QFileInfo(chemin).absoluteFilePath()));
  };
  QString chemin = base + QStringLiteral(".mp4");
  // arg applies to the suffix alone, so a %1 in the user's name stays as it is.
  for (int n = 2; !libre(chemin); ++n) chemin = base + QStringLiteral(" (%1).mp4").arg(n);
  return chemin;
}

namespace {

// What a page needs at `largeur`, its wrapped lines included.
int hauteurPour(const QWidget& page, int largeur) {
  // A page whose height does not depend on its width counts as -1, so that the size hint wins;
  // with wrapped text the larger of the two is kept.
  const int hauteur = page.hasHeightForWidth() ? page.heightForWidth(largeur) : -1;
  return std::max(hauteur, page.sizeHint().height());
}

// A stack as tall as the page it shows: the toolkit's stack answers, for a width, the height of its
// tallest page, so a short page scrolled on over the empty room of the longest.
class PileCourante : public QStackedWidget {
 public:
  int heightForWidth(int largeur) const override {
    const QWidget* page = currentWidget();
    return page ? hauteurPour(*page, largeur) : QStackedWidget::heightForWidth(largeur);
  }
};

// The path is taken by value and capture is a local of the frame, so both last through the wait.
QCoro::Task<> reveler(QString chemin) {
  try {
    OrvaneCapture capture;
    co_await capture.revealInFinder(chemin);
  } catch (...) {
    // Nothing to tell: the file is where the dialog says.
  }
}

QCoro::Task<std::optional<QString>> choisirDossierNatif(QWidget* parent, QString depart) {
  auto* dialogue = new QFileDialog(parent, QString(), depart);
  dialogue->setFileMode(QFileDialog::Directory);
  dialogue->setOption(QFileDialog::ShowDirsOnly);
  dialogue->setLabelText(QFileDialog::Accept, QStringLiteral("Choisir"));
  // The parent can destroy the dialog during the wait; garde then reads null and the dialog is not
  // touched again.
  QPointer<QFileDialog> garde(dialogue);
  dialogue->open();
  const int reponse = co_await qCoro(dialogue, &QDialog::finished);
  std::optional<QString> choisi;
  if (garde && reponse == QDialog::Accepted && !dialogue->selectedFiles().isEmpty()) choisi = dialogue->selectedFiles().first();
  // Deletion is left to the event loop, because the dialog may still be emitting finished when the
  // coroutine resumes.
  if (garde) dialogue->deleteLater();
  co_return choisi;
}

QLabel* titre(const QString& texte, QWidget* parent) {
  auto* l = new QLabel(texte, parent);
  l->setObjectName(QStringLiteral("titre"));
  l->setFont(Polices::texte(17, QFont::Bold));
  return l;
}

QLabel* legende(const QString& texte, QWidget* parent) {
  auto* l = new QLabel(texte, parent);
  l->setFont(Polices::texte(12, QFont::DemiBold));
  return l;
}

QStringList sourcesDe(const Projet& projet) {
  QStringList sources;
  // Elements without a source file are skipped; a file used twice appears twice, which does not
  // matter to a list that is only searched.
  for (const Element* e : projet.tousLesElements()) {
    if (e->source) sources << *e->source;
  }
  return sources;
}

}  // namespace

// Keeps its own copy of the project, so the caller's reference is not held after the constructor.
// The pages are built before the first _fixerPhase, which writes to their widgets.
DialogueExport::DialogueExport(const Projet& projet, ServicesExport services, QWidget* parent)
    : QDialog(parent), _projet(projet.copie()), _services(std::move(services)) {
  setObjectName(QStringLiteral("dialogueExport"));
  setWindowTitle(QStringLiteral("Exporter la vidéo"));
  setModal(true);
  // A service left empty gets the real implementation here; from then on the services are called
  // without a test.
  if (!_services.rendre) _services.rendre = rendreMontage;
  if (!_services.montrerDansLeDossier) _services.montrerDansLeDossier = reveler;
  if (!_services.lire) _services.lire = [](QString chemin) { QDesktopServices::openUrl(QUrl::fromLocalFile(chemin)); };
  if (!_services.choisirDossier) _services.choisirDossier = choisirDossierNatif;
  _nom = nomPropre(_projet.nom);
  _dossier = dossierVideosParDefaut();
  setStyleSheet(feuilleDialogue({CouleursMontage::surface(), CouleursMontage::texte(), CouleursMontage::sureleve(),
                                 CouleursMontage::ligne(), CouleursMontage::accent()}));
  setFixedWidth(520);
  auto* racine = new QVBoxLayout(this);
  racine->setContentsMargins(0, 0, 0, 0);
  racine->setSpacing(0);
  auto* defilement = new QScrollArea(this);
  defilement->setFrameShape(QFrame::NoFrame);
  defilement->setWidgetResizable(true);
  defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  defilement->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget, QStackedWidget, QStackedWidget > QWidget "
                                           "{ background: transparent; }"));
  defilement->viewport()->setAutoFillBackground(false);
  _defilement = defilement;
  _pages = new PileCourante;
  defilement->setWidget(_pages);
  racine->addWidget(defilement, 1);
  _pieds = new QStackedWidget(this);
  racine->addWidget(_pieds);
  // The order of these four calls must follow the values of Phase, since _fixerPhase uses the
  // phase as an index into both stacks.
  _construireReglages();
  _construireRendu();
  _construireFini();
  _construireErreur();
  _fixerPhase(Phase::reglages);
}

// _tache exists only during a render, so a dialog destroyed at another time has nothing to cancel.
DialogueExport::~DialogueExport() {
  if (_tache) _tache->annuler();
}

void DialogueExport::_construireReglages() {
  auto* page = new QWidget;
  auto* pile = new QVBoxLayout(page);
  pile->setContentsMargins(22, 20, 22, 0);
  pile->setSpacing(10);
  pile->addWidget(titre(QStringLiteral("Exporter la vidéo"), page));
  pile->addWidget(legende(QStringLiteral("Nom du fichier"), page));
  auto* ligneNom = new QHBoxLayout;
  _champNom = new QLineEdit(_nom, page);
  _champNom->setObjectName(QStringLiteral("nomFichier"));
  // The name is kept as typed, without cleaning, so the field is not rewritten under the cursor;
  // cheminSortieLibre cleans it when the path is made.
  connect(_champNom, &QLineEdit::textChanged, this, [this](const QString& t) {
    _nom = t;
    _majReglages();
  });
  ligneNom->addWidget(_champNom, 1);
  ligneNom->addWidget(new QLabel(QStringLiteral(".mp4"), page));
  pile->addLayout(ligneNom);
  auto* ligneDossier = new QHBoxLayout;
  auto* icone = new QLabel(Icones::texte(Icones::code(u"folder")), page);
  icone->setFont(Icones::police(18));
  _texteDossier = new QLabel(page);
  _texteDossier->setObjectName(QStringLiteral("dossier"));
  // Ignored lets the label be narrower than its text, so a long path does not push the button out
  // of the dialog.
  _texteDossier->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* changer = new QPushButton(QStringLiteral("Changer…"), page);
  changer->setObjectName(QStringLiteral("changerDossier"));
  connect(changer, &QPushButton::clicked, this, [this] {
    // The dialog is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures stay in the lambda object, which is gone after this statement. garde
    // covers a dialog destroyed while the folder is being chosen.
    lancerDetache([](DialogueExport* d) -> QCoro::Task<> {
      QPointer<DialogueExport> garde(d);
      const std::optional<QString> choisi = co_await d->_services.choisirDossier(d, d->_dossier);
      if (garde && choisi) garde->fixerDossier(*choisi);
    }(this), "export");
  });
  ligneDossier->addWidget(icone);
  ligneDossier->addWidget(_texteDossier, 1);
  ligneDossier->addWidget(changer);
  pile->addLayout(ligneDossier);
  pile->addWidget(legende(QStringLiteral("Résolution"), page));
  QList<ChipItem> resolutions;
  const QSize canevas = tailleCanevas(_projet);
  for (ResolutionExport r : {ResolutionExport::originale, ResolutionExport::p1080, ResolutionExport::p720, ResolutionExport::p480}) {
    const QSize taille = tailleSortie(canevas, r);
    resolutions.append({static_cast<int>(r), etiquette(r), QStringLiteral("%1×%2").arg(taille.width()).arg(taille.height())});
  }
  _resolutions = new ChipChoice(static_cast<int>(_resolution), resolutions, [this](const QVariant& v) {
    _resolution = static_cast<ResolutionExport>(v.toInt());
    _majReglages();
  }, page);
  _resolutions->setObjectName(QStringLiteral("resolutions"));
  pile->addWidget(_resolutions);
  pile->addWidget(new Hint(QStringLiteral("Jamais au-delà de la source : agrandir n'ajoute aucun détail, seulement du poids."),
                           std::nullopt, page));
  _cadences = new Segmented(_cadence, {{30, QStringLiteral("30 i/s")}, {60, QStringLiteral("60 i/s")}},
                                 [this](const QVariant& v) {
                                   _cadence = v.toInt();
                                   _majReglages();
                                 }, page);
  _cadences->setObjectName(QStringLiteral("cadences"));
  pile->addWidget(new SettingRow(QStringLiteral("Cadence"), _cadences, page));
  _indiceCadence = new Hint(QString(), std::nullopt, page);
  _indiceCadence->setObjectName(QStringLiteral("indiceCadence"));
  pile->addWidget(_indiceCadence);
  pile->addWidget(legende(QStringLiteral("Qualité"), page));
  _qualites = new ChipChoice(static_cast<int>(_qualite),
                                  {{static_cast<int>(QualiteExport::compacte), QStringLiteral("Compacte"), QStringLiteral("Le plus léger, net")},
                                   {static_cast<int>(QualiteExport::standard), QStringLiteral("Standard"), QStringLiteral("Équilibré")},
                                   {static_cast<int>(QualiteExport::haute), QStringLiteral("Haute"), QStringLiteral("Le plus fidèle")}},
                                  [this](const QVariant& v) {
                                    _qualite = static_cast<QualiteExport>(v.toInt());
                                    _majReglages();
                                  }, page);
  _qualites->setObjectName(QStringLiteral("qualites"));
  pile->addWidget(_qualites);
  auto* chiffres = new Panel(std::nullopt, page);
  auto* ligneChiffres = new QHBoxLayout;
  _taille = new Stat(QStringLiteral("Taille estimée"), QString(), CouleursMontage::accent(), true, chiffres);
  _taille->setObjectName(QStringLiteral("tailleEstimee"));
  _image = new Stat(QStringLiteral("Image"), QString(), std::nullopt, false, chiffres);
  _image->setObjectName(QStringLiteral("image"));
  _duree = new Stat(QStringLiteral("Durée"), QString(), std::nullopt, false, chiffres);
  ligneChiffres->addWidget(_taille, 1);
  ligneChiffres->addWidget(_image, 1);
  ligneChiffres->addWidget(_duree, 1);
  chiffres->content()->addLayout(ligneChiffres);
  pile->addWidget(chiffres);
  auto* boutons = new QHBoxLayout;
  boutons->addStretch(1);
  auto* fermer = new QPushButton(QStringLiteral("Fermer"), page);
  connect(fermer, &QPushButton::clicked, this, &QDialog::reject);
  // Created without an action, so disabled; _majReglages gives it one when an export is possible.
  _exporter = new BoutonPanneau(Icones::code(u"download"), QStringLiteral("Exporter"), {}, true, page);
  _exporter->setObjectName(QStringLiteral("exporter"));
  boutons->addWidget(fermer);
  boutons->addWidget(_exporter);
  // Each builder adds one foot and one page, which keeps the same index for both in the two
  // stacks.
  _ajouterPied(boutons);
  _pages->addWidget(page);
}

void DialogueExport::_construireRendu() {
  auto* page = new QWidget;
  auto* pile = new QVBoxLayout(page);
  pile->setContentsMargins(22, 20, 22, 0);
  pile->setSpacing(12);
  pile->addWidget(titre(QStringLiteral("Export en cours"), page));
  _barre = new QProgressBar(page);
  _barre->setObjectName(QStringLiteral("progression"));
  _barre->setTextVisible(false);
  _barre->setFixedHeight(6);
  _barre->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(CouleursMontage::sureleve().name(), CouleursMontage::accent().name()));
  pile->addWidget(_barre);
  _ligneProgression = new QLabel(page);
  _ligneProgression->setObjectName(QStringLiteral("ligneProgression"));
  _ligneProgression->setFont(Polices::texte(13, QFont::DemiBold));
  pile->addWidget(_ligneProgression);
  pile->addWidget(new Hint(QStringLiteral("Vous pouvez continuer à utiliser l'ordinateur : le rendu tourne en priorité basse."),
                           std::nullopt, page));
  auto* boutons = new QHBoxLayout;
  boutons->addStretch(1);
  // The button only asks for the end: the view changes when exporter sees the render stop.
  auto* annulerRendu = new BoutonPanneau(Icones::code(u"close"), QStringLiteral("Annuler"), [this] { annuler(); }, false, page);
  annulerRendu->setObjectName(QStringLiteral("annuler"));
  boutons->addWidget(annulerRendu);
  _ajouterPied(boutons);
  pile->addStretch(1);
  _pages->addWidget(page);
}

void DialogueExport::_construireFini() {
  auto* page = new QWidget;
  auto* pile = new QVBoxLayout(page);
  pile->setContentsMargins(22, 20, 22, 0);
  pile->setSpacing(10);
  auto* entete = new QHBoxLayout;
  auto* coche = new QLabel(Icones::texte(Icones::code(u"check_circle")), page);
  coche->setFont(Icones::police(26));
  coche->setStyleSheet(QStringLiteral("color: #30d158;"));
  entete->addWidget(coche);
  entete->addWidget(titre(QStringLiteral("Vidéo exportée"), page), 1);
  pile->addLayout(entete);
  _cheminFini = new QLabel(page);
  _cheminFini->setObjectName(QStringLiteral("cheminFini"));
  _cheminFini->setFont(Polices::texte(11));
  _cheminFini->setWordWrap(true);
  _cheminFini->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pile->addWidget(_cheminFini);
  // The film is kept, but a source that read shorter than probed froze on its last picture: said here.
  _bandeauAvertissements = new QWidget(page);
  _bandeauAvertissements->setObjectName(QStringLiteral("avertissementsRendu"));
  // Called after the object name is set, since the tint's style sheet selects the strip by that
  // name.
  teinterAvertissement(*_bandeauAvertissements, 8);
  auto* ligneAvertissements = new QHBoxLayout(_bandeauAvertissements);
  ligneAvertissements->setContentsMargins(12, 8, 12, 8);
  _avertissementsFinis = new QLabel(_bandeauAvertissements);
  _avertissementsFinis->setObjectName(QStringLiteral("texteAvertissements"));
  _avertissementsFinis->setFont(Polices::texte(11));
  _avertissementsFinis->setWordWrap(true);
  ligneAvertissements->addWidget(_avertissementsFinis, 1);
  _bandeauAvertissements->hide();
  pile->addWidget(_bandeauAvertissements);
  auto* chiffres = new Panel(std::nullopt, page);
  auto* ligne = new QHBoxLayout;
  _tailleFinie = new Stat(QStringLiteral("Taille"), QString(), CouleursMontage::accent(), true, chiffres);
  _imageFinie = new Stat(QStringLiteral("Image"), QString(), std::nullopt, false, chiffres);
  _cadenceFinie = new Stat(QStringLiteral("Cadence"), QString(), std::nullopt, false, chiffres);
  ligne->addWidget(_tailleFinie, 1);
  ligne->addWidget(_imageFinie, 1);
  ligne->addWidget(_cadenceFinie, 1);
  chiffres->content()->addLayout(ligne);
  pile->addWidget(chiffres);
  auto* dossier = new BoutonPanneau(Icones::code(u"folder_open"), QStringLiteral("Ouvrir le dossier"), [this] {
    // The result is empty until a render succeeds, so this button and Lire test it before reading
    // the path.
    if (_resultat) lancerDetache(_services.montrerDansLeDossier(_resultat->chemin), "export");
  }, false, page);
  dossier->setObjectName(QStringLiteral("ouvrirDossier"));
  auto* lire = new BoutonPanneau(Icones::code(u"play_arrow"), QStringLiteral("Lire"), [this] {
    if (_resultat) _services.lire(_resultat->chemin);
  }, false, page);
  lire->setObjectName(QStringLiteral("lire"));
  auto* termine = new BoutonPanneau(Icones::code(u"done"), QStringLiteral("Terminé"), [this] { accept(); }, true, page);
  termine->setObjectName(QStringLiteral("termine"));
  auto* ligneBoutons = new QHBoxLayout;
  ligneBoutons->addStretch(1);
  ligneBoutons->addWidget(dossier);
  ligneBoutons->addWidget(lire);
  ligneBoutons->addWidget(termine);
  _ajouterPied(ligneBoutons);
  pile->addStretch(1);
  _pages->addWidget(page);
}

void DialogueExport::_construireErreur() {
  auto* page = new QWidget;
  auto* pile = new QVBoxLayout(page);
  pile->setContentsMargins(22, 20, 22, 0);
  pile->setSpacing(10);
  auto* entete = new QHBoxLayout;
  auto* icone = new QLabel(Icones::texte(Icones::code(u"error_outline")), page);
  icone->setFont(Icones::police(26));
  icone->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursMontage::erreur().name()));
  entete->addWidget(icone);
  entete->addWidget(titre(QStringLiteral("L'export n'a pas abouti"), page), 1);
  pile->addLayout(entete);
  _texteErreur = new QLabel(page);
  _texteErreur->setObjectName(QStringLiteral("texteErreur"));
  _texteErreur->setWordWrap(true);
  // Plain text, so that angle brackets in an error message are shown and not read as markup.
  _texteErreur->setTextFormat(Qt::PlainText);
  _texteErreur->setTextInteractionFlags(Qt::TextSelectableByMouse);
  pile->addWidget(_texteErreur);
  auto* boutons = new QHBoxLayout;
  boutons->addStretch(1);
  auto* fermer = new QPushButton(QStringLiteral("Fermer"), page);
  connect(fermer, &QPushButton::clicked, this, &QDialog::reject);
  auto* encore = new BoutonPanneau(Icones::code(u"refresh"), QStringLiteral("Réessayer"), [this] { reessayer(); }, true, page);
  encore->setObjectName(QStringLiteral("reessayer"));
  boutons->addWidget(fermer);
  boutons->addWidget(encore);
  _ajouterPied(boutons);
  pile->addStretch(1);
  _pages->addWidget(page);
}

void DialogueExport::fixerDossier(QString dossier) {
  _dossier = std::move(dossier);
  _majReglages();
}

// Worked out anew at each call from the disk's present state, so two calls can give different
// paths; exporter reads it once.
QString DialogueExport::cheminSortie() const { return cheminSortieLibre(_dossier, _nom, sourcesDe(_projet)); }

OptionsExport DialogueExport::options() const { return {cheminSortie(), _resolution, _cadence, _qualite}; }

// The control callbacks and fixerDossier change a field, then call this to bring the whole view in
// line: labels, selections, estimate and export button.
void DialogueExport::_majReglages() {
  // Cut in the middle at 330 pixels, which keeps both ends of the path; the tooltip has it whole.
  _texteDossier->setText(QFontMetrics(_texteDossier->font()).elidedText(_dossier, Qt::ElideMiddle, 330));
  _texteDossier->setToolTip(_dossier);
  // The rows show a choice only when given it: the one shown is the one the export follows.
  _resolutions->setSelected(static_cast<int>(_resolution));
  _cadences->setSelected(_cadence);
  _qualites->setSelected(static_cast<int>(_qualite));
  // The path stays empty: options would search the disk for a free name at each keystroke.
  const OptionsExport o{QString(), _resolution, _cadence, _qualite};
  const DimensionsExport d = dimensionsExport(_projet, o);
  _indiceCadence->setText(QStringLiteral("Les vidéos sources sont à %1 i/s : la sortie le reste.").arg(d.cadence));
  // Acts only on a change: isHidden equal to "should show" means the state is wrong. With 60
  // chosen and d.cadence at 30, 30 < 60 is true; if the hint is hidden, it is shown and the height
  // fitted, and the next call does nothing.
  if (_indiceCadence->isHidden() == (d.cadence < _cadence)) {
    _indiceCadence->setVisible(d.cadence < _cadence);
    // The dialog grows with the hint rather than scrolling its buttons away.
    if (_pieds->count() == _pages->count()) _ajusterHauteur();
  }
  _taille->setValue(QStringLiteral("≈ ") + formatOctets(estimerTaille(d.cadence, d.hauteur, d.largeur, _qualite, _projet.duree())));
  _image->setValue(QStringLiteral("%1×%2").arg(d.largeur).arg(d.hauteur));
  _duree->setValue(formatTemps(_projet.duree(), false));
  // A project without elements or a blank name blocks the export. A name of points alone passes,
  // since nomPropre turns it into Montage.
  const bool possible = !_projet.tousLesElements().empty() && !_nom.trimmed().isEmpty();
  _exporter->fixerAction(possible ? std::function<void()>([this] { lancerDetache(exporter(), "export"); })
                                  : std::function<void()>{});
}

void DialogueExport::_majRendu() {
  // A range of 0 to 0 makes QProgressBar show a busy bar, used until the first progress comes;
  // after that, 0.25 stands at 250 of 1000.
  _barre->setRange(0, _progression > 0 ? 1000 : 0);
  _barre->setValue(static_cast<int>(_progression * 1000));
  // Rounded down, so 0.999 reads 99 % and 100 % waits for a full 1.
  QString ligne = QString::number(static_cast<int>(std::floor(_progression * 100))) + QStringLiteral(" %");
  if (_reste) {
    // The remaining time goes to formatTemps in seconds: 90000 ms becomes 90.0.
    ligne += QStringLiteral(" · encore ") + formatTemps(std::chrono::duration<double>(*_reste).count(), false) +
             QStringLiteral(" environ");
  }
  _ligneProgression->setText(ligne);
}

// The texts are filled before the height is measured, since wrapped lines change it. phaseChangee
// comes last, so a listener finds the view complete.
void DialogueExport::_fixerPhase(Phase phase) {
  _phase = phase;
  _pages->setCurrentIndex(static_cast<int>(phase));
  switch (phase) {
    case Phase::reglages: _majReglages(); break;
    case Phase::rendu: _majRendu(); break;
    case Phase::fini:
      if (_resultat) {
        _cheminFini->setText(_resultat->chemin);
        _avertissementsFinis->setText(frenchNoBreakSpaces(_resultat->avertissements.join(QLatin1Char('\n'))));
        _bandeauAvertissements->setVisible(!_resultat->avertissements.isEmpty());
        _tailleFinie->setValue(formatOctets(_resultat->taille));
        _imageFinie->setValue(QStringLiteral("%1×%2").arg(_resultat->largeur).arg(_resultat->hauteur));
        _cadenceFinie->setValue(QStringLiteral("%1 i/s").arg(_resultat->cadence));
      }
      break;
    case Phase::erreur: _texteErreur->setText(frenchNoBreakSpaces(_message)); break;
  }
  _pieds->setCurrentIndex(static_cast<int>(phase));
  // A stack's size hint takes the tallest of its widgets, but counts an Ignored height as zero; so
  // only the current page and foot weigh on the size.
  for (int i = 0; i < _pages->count(); ++i) {
    const auto politique = i == _pages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    _pages->widget(i)->setSizePolicy(QSizePolicy::Preferred, politique);
    _pieds->widget(i)->setSizePolicy(QSizePolicy::Preferred, politique);
  }
  _ajusterHauteur();
  emit phaseChangee(phase);
}

void DialogueExport::_ajouterPied(QHBoxLayout* boutons) {
  auto* pied = new QWidget;
  auto* marges = new QVBoxLayout(pied);
  marges->setContentsMargins(22, 12, 22, 18);
  marges->addLayout(boutons);
  _pieds->addWidget(pied);
}

void DialogueExport::_ajusterHauteur() {
  // As tall as the view and its buttons at the dialog's width, within the screen; taller views scroll.
  const QWidget* page = _pages->currentWidget();
  const QWidget* pied = _pieds->widget(_pages->currentIndex());
  if (!page || !pied) return;
  const int voulue = hauteurPour(*page, 520) + pied->sizeHint().height();
  const QScreen* ecran = screen();
  // On a screen with 1080 available the limit is 1000: a view that needs 1200 gets 1000 and
  // scrolls, one that needs 600 gets 600. The limit does not go under 200, and without a screen
  // the wanted height stands.
  const int limite = ecran ? ecran->availableGeometry().height() - 80 : voulue;
  _pages->adjustSize();
  resize(520, std::min(voulue, std::max(200, limite)));
}

// Goes from the settings to the render, waits for it, then to the result, the error, or back to
// the settings after a cancel. A second call during a render returns at once.
QCoro::Task<> DialogueExport::exporter() {
  if (_phase == Phase::rendu) co_return;
  QPointer<DialogueExport> garde(this);
  // Fixed before the wait, so the path and choices stay the same throughout the render.
  const OptionsExport choix = options();
  _progression = 0;
  _reste.reset();
  _fixerPhase(Phase::rendu);
  _tache = std::make_unique<TacheFfmpeg>();
  TacheFfmpeg* tache = _tache.get();
  // rappel holds garde by value: a call that comes after the dialog is destroyed finds it null and
  // does nothing.
  auto rappel = [garde](double fraction, std::optional<std::chrono::milliseconds> reste) {
    if (!garde) return;
    garde->_progression = fraction;
    garde->_reste = reste;
    garde->_majRendu();
  };
  // The outcome is kept in locals, because the dialog and its fields may be gone when the wait
  // ends.
  std::optional<ResultatRendu> resultat;
  std::optional<QString> echec;
  bool annule = false;
  try {
    // The copy is a named local: g++ 12 destroys temporaries of a co_await too early.
    Projet copie = _projet.copie();
    resultat = co_await _services.rendre(std::move(copie), choix, rappel, *tache);
  } catch (const RenduAnnule&) {
    // A cancel is the user's choice and not a failure: it leads back to the settings with no
    // message.
    annule = true;
  } catch (const ErreurMontage& erreur) {
    echec = erreur.message;
  } catch (const std::exception& erreur) {
    echec = QStringLiteral("Le rendu a échoué : ") + QString::fromUtf8(erreur.what());
  } catch (...) {
    echec = QStringLiteral("Le rendu a échoué : erreur inconnue");
  }
  // From here on members are used, so this test has to come first.
  if (!garde) co_return;
  _tache.reset();
  if (annule) {
    _fixerPhase(Phase::reglages);
  } else if (echec) {
    _message = *echec;
    _fixerPhase(Phase::erreur);
  } else {
    _resultat = resultat;
    _fixerPhase(Phase::fini);
  }
}

// Changes no phase itself. exporter goes back to the settings when the render throws RenduAnnule,
// or shows the result if the render finishes first; outside a render this does nothing.
void DialogueExport::annuler() {
  if (_tache) _tache->annuler();
}

// Shows the settings again with the choices kept in their fields; the user starts the new render
// from there.
void DialogueExport::reessayer() { _fixerPhase(Phase::reglages); }

void DialogueExport::reject() {
  // Neither Escape nor the window's close ends a running render.
  if (_phase == Phase::rendu) return;
  QDialog::reject();
}

// A close event arrives accepted by default, so it must be ignored for the window to stay.
void DialogueExport::closeEvent(QCloseEvent* event) {
  if (_phase == Phase::rendu) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Ends once the dialog is closed or destroyed, and tells the caller nothing of the outcome. projet
// is read before the first wait, so the reference need only hold until then.
QCoro::Task<> ouvrirExport(QWidget* parent, const Projet& projet, ServicesExport services) {
  auto* dialogue = new DialogueExport(projet, std::move(services), parent);
  dialogue->setAttribute(Qt::WA_DeleteOnClose);
  // Waiting on the dialog itself would wait forever once its parent destroys it unanswered: the
  // wait goes through an object of the frame, told of the dialog's end either way.
  RelaisFin relais;
  // finished comes on a normal close, destroyed when the parent takes the dialog away. A destroyed
  // that comes after relais has gone is not delivered, because Qt drops the connections of a dead
  // receiver.
  QObject::connect(dialogue, &QDialog::finished, &relais, &RelaisFin::fini);
  QObject::connect(dialogue, &QObject::destroyed, &relais, &RelaisFin::fini);
  dialogue->open();
  co_await qCoro(&relais, &RelaisFin::fini);
}
