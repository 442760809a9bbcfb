/*
 * Presents the state of an update checker as a page, and supplies the coroutines that open that
 * page or announce a version in a dialog. The page keeps no copy of the update's state: its
 * buttons call the checker, the checker emits aChange, and _actualiser rewrites the views from
 * what the checker then holds. The first show starts the work by itself, a check or an
 * installation. The update button goes through a confirmation dialog first, while
 * installerAussitot skips it.
 */
#include "mise_a_jour_screen.h"

#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "auth_button.h"
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/icones.h>
#include <app/services/infos_orvane.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>

namespace {

constexpr int kLargeurMax = 560;

ThemedText* centre(const QString& texte, QFont police, ThemedText::Colour couleur, QWidget* parent) {
  auto* vue = new ThemedText(texte, std::move(police), std::move(couleur), parent);
  vue->setWrapped(1.35);
  vue->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  return vue;
}

// With a version 2.1.0 and a build 57 this reads "Version installée : 2.1.0 (build 57)"; with an
// empty build the parenthesis is left out.
QString libelleInstallee() {
  QString texte = QStringLiteral("Version installée : ") + InfosOrvane::version;
  if (!InfosOrvane::build.isEmpty()) texte += QStringLiteral(" (build ") + InfosOrvane::build + u')';
  return texte;
}

// The heading "Nouveautés" and the notes, selectable.
QWidget* nouveautes(TexteSelectionnable*& notes, QWidget* parent) {
  // The block is returned for the layout, while its text view goes out through `notes`, so that
  // the caller can fill or refill it. Both belong to `parent` through Qt's ownership and need no
  // delete.
  auto* bloc = new QWidget(parent);
  auto* colonne = new QVBoxLayout(bloc);
  colonne->setContentsMargins(0, 4, 0, 0);
  colonne->setSpacing(6);
  colonne->addWidget(new ThemedText(QStringLiteral("Nouveautés"), Polices::texte(14, QFont::Bold),
                                    &CouleursCompte::texte, bloc));
  notes = new TexteSelectionnable(Polices::texte(13.5), &CouleursCompte::texte, bloc);
  notes->setObjectName(QStringLiteral("notes"));
  notes->setHauteurLigne(1.5);
  colonne->addWidget(notes);
  return bloc;
}

}  // namespace

// A null `verificateur` selects the application's checker. It is kept as a reference, so a checker
// passed in must outlive the screen. The views are created once, in their order from top to
// bottom; afterwards only their content and visibility change.
MiseAJourScreen::MiseAJourScreen(bool installerAussitot, MiseAJourOrvane* verificateur, QWidget* parent)
    : PageTitree(QStringLiteral("Mise à jour"), kLargeurMax, parent),
      _verificateur(verificateur != nullptr ? *verificateur : MiseAJourOrvane::instance()),
      _installerAussitot(installerAussitot) {
  setObjectName(QStringLiteral("miseAJour"));
  QVBoxLayout* pile = colonne();
  pile->addSpacing(12);
  _icone = new ThemedText(QString(), Icones::police(56), &CouleursCompte::accent, this);
  _icone->setObjectName(QStringLiteral("icone"));
  _icone->setAlignment(Qt::AlignCenter);
  _icone->setFixedSize(64, 64);
  pile->addWidget(_icone, 0, Qt::AlignHCenter);
  _installee = centre(QString(), Polices::texte(13.5), &CouleursCompte::texte, this);
  _installee->setObjectName(QStringLiteral("installee"));
  pile->addWidget(_installee);
  _nouvelle = centre(QString(), Polices::texte(16, QFont::Bold), &CouleursCompte::texte, this);
  _nouvelle->setObjectName(QStringLiteral("nouvelle"));
  pile->addWidget(_nouvelle);
  _message = new TexteSelectionnable(Polices::texte(13), &CouleursCompte::discret, this);
  _message->setObjectName(QStringLiteral("message"));
  _message->setAlignment(Qt::AlignHCenter);
  pile->addWidget(_message);
  _barre = new QProgressBar(this);
  _barre->setObjectName(QStringLiteral("progression"));
  _barre->setTextVisible(false);
  _barre->setFixedHeight(6);
  pile->addWidget(_barre);
  _nouveautes = nouveautes(_notes, this);
  pile->addWidget(_nouveautes);

  _annuler = new AuthButton(QStringLiteral("Annuler le téléchargement"), [this] { _verificateur.annuler(); },
                            AuthButton::Style::contour, this);
  _annuler->setObjectName(QStringLiteral("annulerTelechargement"));
  // A click handler cannot await. A QCoro task starts running when it is called, so connect with
  // an empty callback merely takes its completion, and does nothing if the screen is gone by then.
  _mettreAJour = new AuthButton(QStringLiteral("Mettre à jour maintenant"),
                                [this] { QCoro::connect(_confirmerPuisInstaller(), this, [] {}); },
                                AuthButton::Style::plein, this);
  _mettreAJour->setObjectName(QStringLiteral("mettreAJour"));
  _mettreAJour->setIcone(QStringLiteral("download"));
  _rechercher = new AuthButton(QStringLiteral("Rechercher une mise à jour"),
                               [this] { QCoro::connect(_verificateur.verifierManuel(), this, [] {}); },
                               AuthButton::Style::contour, this);
  _rechercher->setObjectName(QStringLiteral("rechercher"));
  _rechercher->setIcone(QStringLiteral("refresh"));
  // The three buttons all sit in the column, and _actualiser shows one of them at most.
  for (AuthButton* bouton : {_annuler, _mettreAJour, _rechercher}) {
    bouton->setFixedHeight(44);
    pile->addWidget(bouton);
  }
  pile->addStretch(1);

  // With `this` as receiver the connection ends with the screen, although the checker may live
  // longer. The direct call that follows is needed because aChange only reports later changes:
  // without it the views would stay empty until the next one.
  connect(&_verificateur, &MiseAJourOrvane::aChange, this, &MiseAJourScreen::_actualiser);
  _actualiser();
}

// Recomputes each view from the checker alone, without relying on what was shown before, so it can
// run any number of times and after any change of phase.
void MiseAJourScreen::_actualiser() {
  const MiseAJourOrvane& maj = _verificateur;
  const PhaseMaj phase = maj.phase();
  const bool occupe = phaseOccupee(phase);

  const bool aJour = phase == PhaseMaj::aJour;
  _icone->setText(Icones::texte(Icones::code(aJour ? u"verified" : u"system_update")));
  _icone->setColour(aJour ? &CouleursCompte::succes : &CouleursCompte::accent);
  _installee->setText(libelleInstallee());

  const std::optional<VersionDistante>& distante = maj.distante();
  _nouvelle->setVisible(distante.has_value());
  // Version 2.1.0, build 57 and 3565158 bytes give "Nouvelle version : 2.1.0 (build 57) · 3.4 Mo".
  // A size of 0 means unknown, and the last part is then omitted.
  if (distante) {
    QString texte = QStringLiteral("Nouvelle version : %1 (build %2)").arg(distante->version).arg(distante->build);
    if (distante->taille >= 1) texte += QStringLiteral(" · ") + MiseAJourOrvane::_mo(distante->taille);
    _nouvelle->setText(texte);
  }

  _message->setVisible(!maj.message().isEmpty());
  _message->setCouleur(phase == PhaseMaj::erreur ? &CouleursCompte::erreur : &CouleursCompte::discret);
  _message->setTexte(maj.message());

  _barre->setVisible(occupe);
  // QProgressBar counts in integers, so the fraction is scaled to thousandths: 0.425 becomes 425
  // out of 1000.
  if (maj.progression()) {
    _barre->setRange(0, 1000);
    _barre->setValue(qRound(*maj.progression() * 1000));
  } else {
    // Equal bounds of 0 switch QProgressBar to its busy animation, for work whose progress is not
    // known.
    _barre->setRange(0, 0);
  }
  // The style sheet holds the colours as plain text, so it is composed again at each refresh to
  // take their current values.
  _barre->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(CouleursCompte::bordure().name(), CouleursCompte::accent().name()));

  const bool avecNotes = distante && !distante->notes.isEmpty();
  _nouveautes->setVisible(avecNotes);
  if (avecNotes) _notes->setTexte(distante->notes);

  // The flags exclude one another. A download shows the cancel button; a known version outside the
  // busy phases shows the update button, which also allows a retry after an error; with no known
  // version the search button appears. During verification, controle and installation all three
  // are hidden.
  const bool annuler = phase == PhaseMaj::telechargement;
  const bool mettreAJour = !annuler && distante && !occupe;
  const bool rechercher = !annuler && !mettreAJour && !occupe;
  _annuler->setVisible(annuler);
  _mettreAJour->setVisible(mettreAJour);
  _rechercher->setVisible(rechercher);
  update();
}

// Qt sends a show event each time the page becomes visible again, so the flag limits the automatic
// start to the first one. It is cleared before the timer is set, so a second show cannot queue the
// work twice.
void MiseAJourScreen::showEvent(QShowEvent* event) {
  PageTitree::showEvent(event);
  if (!_premiereVue) return;
  _premiereVue = false;
  // After the first frame, as the screen starts its work.
  QTimer::singleShot(0, this, [this] {
    // The timer has the screen as its context, so this does not run if the screen is destroyed
    // first.
    MiseAJourOrvane& maj = _verificateur;
    // Both conditions are needed: installing requires a version to download, so a request to
    // install at once without one falls through to the check.
    if (_installerAussitot && maj.distante()) {
      QCoro::connect(maj.telechargerEtInstaller(), this, [] {});
    } else if (maj.phase() != PhaseMaj::telechargement && maj.phase() != PhaseMaj::controle) {
      QCoro::connect(maj.verifierManuel(), this, [] {});
    }
  });
}

QCoro::Task<> MiseAJourScreen::_confirmerPuisInstaller() {
  // The screen can be destroyed while the dialog waits for an answer. This pointer lives in the
  // coroutine's frame and tells, on resumption, whether members may still be used.
  QPointer garde(this);
  auto* dialogue = new DialogueOrvane(this, QStringLiteral("Installer la mise à jour ?"));
  dialogue->setObjectName(QStringLiteral("confirmerMiseAJour"));
  auto* texte = new TexteSelectionnable(Polices::texte(13.5), &CouleursCompte::texte, dialogue);
  texte->setTexte(QStringLiteral("Orvane va télécharger la nouvelle version, se fermer pour l'installer, puis se "
                                 "rouvrir. Terminez d'abord un enregistrement ou un export en cours."));
  texte->setMinimumWidth(360);
  dialogue->contenu()->addWidget(texte);
  dialogue->ajouterBouton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("non"));
  dialogue->ajouterBouton(QStringLiteral("Mettre à jour"), true, true)->setObjectName(QStringLiteral("oui"));
  const std::optional<bool> choix = co_await DialogueOrvane::attendre(dialogue);
  // An empty optional also differs from true, so dismissing the dialog counts as a refusal, like
  // "Annuler". The guard must be tested before _verificateur is read.
  if (!garde || choix != true) co_return;
  co_await _verificateur.telechargerEtInstaller();
}

QCoro::Task<> ouvrirMiseAJour(QWidget* contexte, bool installerAussitot, MiseAJourOrvane* verificateur) {
  // The navigator is looked for from the nearest to the most general: the one `contexte` belongs
  // to, `contexte` itself, then the one registered under cleNavigateur. When none is found the
  // task completes without showing anything.
  Navigateur* navigateur = Navigateur::de(contexte);
  if (navigateur == nullptr) navigateur = qobject_cast<Navigateur*>(contexte);
  if (navigateur == nullptr) navigateur = cleNavigateur.navigateur();
  if (navigateur == nullptr) co_return;
  auto page = std::make_unique<MiseAJourScreen>(installerAussitot, verificateur);
  // Ownership of the page passes to the navigator, so the page must not be used here after the
  // push.
  co_await navigateur->push(std::move(page));
}

QCoro::Task<std::optional<bool>> annoncerMiseAJour(QWidget* contexte, VersionDistante version) {
  auto* dialogue = new DialogueOrvane(contexte, QStringLiteral("Orvane %1 est disponible").arg(version.version),
                                      QStringLiteral("system_update"));
  dialogue->setObjectName(QStringLiteral("annonceMiseAJour"));
  // Long release notes scroll inside this area instead of stretching the dialog. As the widget is
  // resizable, its content follows the area's width.
  auto* defilement = new QScrollArea(dialogue);
  defilement->setFrameShape(QFrame::NoFrame);
  defilement->setWidgetResizable(true);
  defilement->setMaximumWidth(420);
  defilement->setMinimumWidth(340);
  defilement->viewport()->setAutoFillBackground(false);
  auto* contenu = new QWidget(defilement);
  contenu->setAutoFillBackground(false);
  auto* colonne = new QVBoxLayout(contenu);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(8);
  auto* utilisee = new TexteSelectionnable(Polices::texte(13.5), &CouleursCompte::texte, contenu);
  utilisee->setTexte(QStringLiteral("Vous utilisez la version %1.").arg(InfosOrvane::version));
  colonne->addWidget(utilisee);
  // Without notes the heading is left out too, rather than standing above an empty text.
  if (!version.notes.isEmpty()) {
    TexteSelectionnable* notes = nullptr;
    colonne->addWidget(nouveautes(notes, contenu));
    notes->setTexte(version.notes);
  }
  defilement->setWidget(contenu);
  // Measured once the content is complete, since the hint depends on the texts. A hint of 150
  // gives a minimum of 154, while one of 900 is capped at 320 and the rest scrolls.
  defilement->setMinimumHeight(std::min(320, contenu->sizeHint().height() + 4));
  dialogue->contenu()->addWidget(defilement);
  dialogue->ajouterBouton(QStringLiteral("Plus tard"), false)->setObjectName(QStringLiteral("plusTard"));
  dialogue->ajouterBouton(QStringLiteral("Mettre à jour"), true, true, QStringLiteral("download"))
      ->setObjectName(QStringLiteral("oui"));
  // The answer is passed on unchanged, so the caller can tell a postponement (false) from a
  // dismissal (none).
  co_return co_await DialogueOrvane::attendre(dialogue);
}
