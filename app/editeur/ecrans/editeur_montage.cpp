/*
 * Builds the montage editor screen around one controller, which the library, preview, properties,
 * timeline and bars are all given, so that they work on the same project. User actions such as
 * importing or exporting run as coroutines through _lancer, which turns a failure into a message
 * at the bottom of the screen. Sizes and visibility go through _disposer, from the window and the
 * panel choices. Keys are caught by an application-wide filter and passed to a small keyboard
 * adapter. Leaving the screen and quitting the program share the _quitte flag, so that the final
 * save is started by one of them.
 */
#include "editeur_montage.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoro/QCoroSignal>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <app/editeur/apercu/apercu_montage.h>
#include "barres_editeur.h"
#include <app/apparence/controles/elided_text.h>
#include <app/editeur/controleur/creation_elements.h>
#include "outils_montage.h"
#include <app/editeur/panneaux/panneau_medias.h>
#include <app/editeur/panneaux/panneau_proprietes.h>
#include <app/editeur/timeline/timeline_montage.h>
#include "commun_montage.h"
#include <app/apparence/controles/themed_text.h>
#include <app/editeur/controleur/controleur_montage.h>
#include <app/apparence/controles/spinner.h>
#include "decouverte.h"
#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/modele/formats.h>
#include "dialogue_export.h"
#include <app/editeur/modele/geometrie.h>
#include <app/apparence/icones.h>
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/navigation/navigateur.h>
#include <app/apparence/polices.h>
#include <app/editeur/ffmpeg/sondages.h>
#include "touches_editeur.h"

namespace {

// How long leaving or quitting waits for the final save.
constexpr int kAttenteSauvegardeMs = 5000;

// Climbs the parents because the focus may sit on an inner part of a field. A combo box counts
// when it is editable, since a plain list takes no typing. With no focused widget the loop does
// not run and the answer is false.
bool estSaisie(const QWidget* w) {
  for (; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) {
      return true;
    }
    if (auto* liste = qobject_cast<const QComboBox*>(w); liste && liste->isEditable()) return true;
  }
  return false;
}

class Separateur : public QWidget {
 public:
  explicit Separateur(Qt::Orientation o, QWidget* parent) : QWidget(parent) {
    if (o == Qt::Vertical) setFixedWidth(1);
    else setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), CouleursMontage::ligne());
  }
};

// The bar between the preview and the timeline: dragging it up makes the timeline taller.
class Poignee : public QWidget {
 public:
  Poignee(std::function<void(double)> glisser, QWidget* parent) : QWidget(parent), _glisser(std::move(glisser)) {
    setObjectName(QStringLiteral("poigneeTimeline"));
    setFixedHeight(6);
    setCursor(Qt::SizeVerCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), CouleursMontage::surface());
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath prise;
    prise.addRoundedRect(QRectF(width() / 2.0 - 20, 2, 40, 2), 1, 1);
    p.fillPath(prise, CouleursMontage::secondaire());
  }
  // Positions are global because the bar itself moves while the timeline is resized; local ones
  // would shift under the pointer.
  void mousePressEvent(QMouseEvent* e) override { _y = e->globalPosition().y(); }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const double y = e->globalPosition().y();
    // Sends the step since the last move, not the whole drag: from 500 to 490 it gives -10, and
    // the timeline grows by 10. Updating _y right after keeps a step from being counted twice.
    _glisser(y - _y);
    _y = y;
  }

 private:
  std::function<void(double)> _glisser;
  double _y = 0;
};

// The full-screen preview: a right click anywhere leaves it.
class VuePleinEcran : public QWidget {
 public:
  VuePleinEcran(std::function<void()> quitter, QWidget* parent) : QWidget(parent), _quitter(std::move(quitter)) {
    setObjectName(QStringLiteral("vuePleinEcran"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // A press that a child widget ignores climbs to its parent in Qt, which is how a click over
    // the preview can reach this handler.
    if (e->button() == Qt::RightButton && _quitter) _quitter();
  }

 private:
  std::function<void()> _quitter;
};

// Covers the screen while files are dragged over it, without catching the pointer.
class VoileDepot : public QWidget {
 public:
  explicit VoileDepot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("voileDepot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withOpacityLocal(CouleursMontage::accent(), 0.12));
    const QString texte = QStringLiteral("Déposez pour ajouter au montage");
    p.setFont(Polices::texte(15, QFont::DemiBold));
    const QRectF carte(width() / 2.0 - 170, height() / 2.0 - 34, 340, 68);
    QPainterPath forme;
    forme.addRoundedRect(carte, 14, 14);
    p.fillPath(forme, CouleursMontage::surface());
    p.setPen(CouleursMontage::texte());
    p.drawText(carte, Qt::AlignCenter, texte);
  }
  // Scales the opacity the colour already has: an opaque colour with 0.12 ends at 0.12, a
  // half-transparent one at 0.06. The colour comes by value, so the caller's stays as it was.
  static QColor withOpacityLocal(QColor c, double o) {
    c.setAlphaF(c.alphaF() * o);
    return c;
  }
};

// Makes the label used for messages. It starts hidden and lets clicks through, so the controls
// under it keep working while a message shows.
QLabel* pastille(const QString& nom, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(nom);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  l->setFont(Polices::texte(12.5, QFont::DemiBold));
  l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 14px; padding: 6px 14px; }")
                       .arg(CouleursMontage::surface().name(), CouleursMontage::texte().name()));
  l->hide();
  return l;
}

}  // namespace

// --- Keyboard --------------------------------------------------------------------------------

class EditeurMontage::Clavier : public CommandesClavier {
 public:
  // Keeps a plain reference to the editor, which owns this adapter, so it must not be used after
  // the editor is gone.
  explicit Clavier(EditeurMontage& e) : _e(e) {}
  // Asks for the application's focused widget, whichever window it is in, not just for a child of
  // this screen.
  bool saisieActive() const override { return estSaisie(QApplication::focusWidget()); }
  double tete() const override { return _e._c->tete.valeur(); }
  double duree() const override { return _e._c->projet().duree(); }
  // The leading :: reaches the free function; without it the name would mean this method itself.
  double pasImage() const override { return ::pasImage(_e._c->projet()); }
  void basculerLecture() override { _e._lecture->basculer(); }
  void pause() override { _e._lecture->pause(); }
  void deplacerTete(double s) override { _e._c->deplacerTete(s); }
  void diviser() override { _e._c->diviser(); }
  void supprimer() override { _e._c->supprimerSelection(); }
  void annuler() override { _e._c->annuler(); }
  void retablir() override { _e._c->retablir(); }
  void dupliquer() override { _e._c->dupliquerSelection(); }
  void enregistrer() override { _e._lancer(_e.enregistrerEtDire()); }
  bool pleinEcran() const override { return _e._pleinEcran; }
  void basculerPleinEcran(std::optional<bool> v) override { _e.basculerPleinEcran(v); }
  void deselectionner() override { _e._c->selectionner(std::nullopt); }

 private:
  EditeurMontage& _e;
};

// --- Pills -----------------------------------------------------------------------------------

// A small rounded pill over the screen: a 14-pixel spinner, then one line of text.
class EditeurMontage::Pastille : public QWidget {
 public:
  Pastille(const QString& nom, const QString& texte, QWidget* parent) : QWidget(parent) {
    setObjectName(nom);
    // A QWidget subclass does not draw a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The background is tied to the object name, so that it does not spread to the label inside;
    // the name must therefore be set and fit a style selector.
    setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 16px; } QLabel { color: %3; }")
                      .arg(nom, CouleursMontage::surface().name(), CouleursMontage::texte().name()));
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(12, 6, 14, 6);
    ligne->addWidget(new Spinner(14, 2, this));
    _texte = new QLabel(texte, this);
    _texte->setFont(Polices::texte(12.5, QFont::DemiBold));
    ligne->addWidget(_texte);
    hide();
  }
  void fixerTexte(const QString& texte) { _texte->setText(texte); }

  // Shown or hidden; shown, it stands centred 60 pixels from the top, over the screen's parts.
  void placer(bool montree) {
    setVisible(montree);
    if (!montree) return;
    // The size must follow the current text before the centring below uses it: a pill 200 wide in
    // a screen 1000 wide stands at x = 400.
    adjustSize();
    move((parentWidget()->width() - width()) / 2, 60);
    raise();
  }

 private:
  QLabel* _texte;
};

// --- Screen ----------------------------------------------------------------------------------

EditeurMontage::EditeurMontage(Projet projet, QStringList videos, QHash<QString, QString> metadonnees,
                               EnvironnementMontage environnement, QWidget* parent)
    : QWidget(parent), _env(std::move(environnement)) {
  setObjectName(QStringLiteral("editeurMontage"));
  // Lets the screen itself hold the keyboard focus, which it takes back after dialogs, the tour
  // and changes of the full-screen view.
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  // The controller comes first because the playback engine is built on it, and the widgets further
  // down take references to both.
  _c = std::make_unique<ControleurMontage>(std::move(projet), _env.projets());
  _lecture = std::make_unique<MoteurLecture>(*_c);
  _images = std::make_unique<ImagesApercu>();
  _clavier = std::make_unique<Clavier>(*this);
  connect(&_c->messageUtilisateur, &SignalObservable::change, this, &EditeurMontage::_afficherMessage);
  connect(&_c->demandeReglage, &SignalObservable::change, this, &EditeurMontage::_ouvrirPanneauDroit);
  for (auto it = metadonnees.cbegin(); it != metadonnees.cend(); ++it) _c->metadonneesConnues.insert(it.key(), it.value());
  _absents = _c->sourcesAbsentes();

  auto* colonne = new QVBoxLayout(this);
  colonne->setContentsMargins(0, 0, 0, 0);
  colonne->setSpacing(0);
  _barre = new BarreHautMontage(
      *_c,
      {[this] { lancerDetache(quitter(), "editor"); }, [this] { basculerPanneauGauche(); },
       [this] { _lancer(renommer()); }, [this] { _fixerEtape(0); }, [this] { basculerPanneauDroit(); },
       [this] { _lancer(exporter()); }},
      this);
  colonne->addWidget(_barre);

  _bandeau = new QWidget(this);
  _bandeau->setObjectName(QStringLiteral("bandeauAbsents"));
  teinterAvertissement(*_bandeau);
  auto* ligneBandeau = new QHBoxLayout(_bandeau);
  ligneBandeau->setContentsMargins(12, 6, 8, 6);
  auto* lien = new QLabel(Icones::texte(Icones::code(u"link_off")), _bandeau);
  lien->setFont(Icones::police(18));
  _texteBandeau = new QLabel(_bandeau);
  _texteBandeau->setObjectName(QStringLiteral("texteAbsents"));
  // An ignored width hint lets the bar shrink below its text; otherwise a long path would force a
  // wide window. The text is cut to the room left instead.
  _texteBandeau->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  _texteBandeauCoupe = new ElidedText(*_texteBandeau);
  // Emptying the list is what hides the bar: _majBandeau shows it when the list holds something.
  auto* fermerBandeau = new BoutonOutil(QStringLiteral("close"), QStringLiteral("Fermer"), [this] {
    _absents.clear();
    _majBandeau();
  }, false, _bandeau);
  fermerBandeau->setObjectName(QStringLiteral("fermerAbsents"));
  ligneBandeau->addWidget(lien);
  ligneBandeau->addWidget(_texteBandeau, 1);
  ligneBandeau->addWidget(fermerBandeau);
  colonne->addWidget(_bandeau);

  _rangee = new QWidget(this);
  auto* ligne = new QHBoxLayout(_rangee);
  ligne->setContentsMargins(0, 0, 0, 0);
  ligne->setSpacing(0);
  _medias = _construirePanneauMedias();
  _separateurMedias = new Separateur(Qt::Vertical, _rangee);
  _zoneApercu = new QWidget(_rangee);
  _zoneApercu->setObjectName(QStringLiteral("zoneApercu"));
  auto* pileApercu = new QVBoxLayout(_zoneApercu);
  pileApercu->setContentsMargins(0, 0, 0, 0);
  pileApercu->setSpacing(0);
  // This preview and the full-screen one share the playback engine and the picture store, so
  // switching between them does not start a second playback.
  _apercu = new ApercuMontage(*_c, *_lecture, *_images, _zoneApercu);
  _transport = new TransportMontage(*_c, {[this] { _lecture->basculer(); }, [this] { basculerPleinEcran(); }}, false,
                                    _zoneApercu);
  pileApercu->addWidget(_apercu, 1);
  pileApercu->addWidget(_transport);
  _separateurProprietes = new Separateur(Qt::Vertical, _rangee);
  _proprietes = _construirePanneauProprietes();
  ligne->addWidget(_medias);
  ligne->addWidget(_separateurMedias);
  // The stretch gives the preview whatever width the two fixed-width panels leave.
  ligne->addWidget(_zoneApercu, 1);
  ligne->addWidget(_separateurProprietes);
  ligne->addWidget(_proprietes);
  colonne->addWidget(_rangee, 1);

  _poignee = new Poignee([this](double dy) {
    // Starts from the height on screen, not from the stored choice, which is still empty before
    // the first drag. From then on the stored height replaces the default share of the window.
    _hauteurTimeline = hauteurApresPoignee(_zoneTimeline->height(), dy, _disposition.maximumTimeline);
    _disposer();
  }, this);
  colonne->addWidget(_poignee);
  _zoneTimeline = new QWidget(this);
  _zoneTimeline->setObjectName(QStringLiteral("zoneTimeline"));
  auto* pileTimeline = new QVBoxLayout(_zoneTimeline);
  pileTimeline->setContentsMargins(0, 0, 0, 0);
  pileTimeline->setSpacing(0);
  _timeline = new TimelineMontage(*_c, MediasTimeline::caches(), _zoneTimeline);
  _timeline->setObjectName(QStringLiteral("timeline"));
  _timeline->etat().onDepot = [this](const QString& chemin, double temps, const Piste* piste, std::optional<int> indice) {
    _depot(chemin, temps, piste, indice);
  };
  _timeline->etat().onAjouterPiste = [this](GenrePiste genre) { _lancer(ajouterPiste(genre)); };
  QWidget* place = _timeline->emplacementOutils();
  // A widget holds a single layout, so a box layout already in place is reused rather than
  // replaced.
  auto* pileOutils = qobject_cast<QBoxLayout*>(place->layout());
  if (pileOutils == nullptr) {
    pileOutils = new QVBoxLayout(place);
    pileOutils->setContentsMargins(0, 0, 0, 0);
  }
  _outils = new OutilsContextuels(*_c, place);
  pileOutils->addWidget(_outils);
  pileTimeline->addWidget(_timeline, 1);
  colonne->addWidget(_zoneTimeline);

  // This view, the drop veil and the pills are children outside the column layout, so they float
  // over the screen and are placed by hand.
  _vuePleinEcran = new VuePleinEcran([this] { basculerPleinEcran(false); }, this);
  auto* pilePlein = new QVBoxLayout(_vuePleinEcran);
  pilePlein->setContentsMargins(0, 8, 0, 8);
  auto* hautPlein = new QHBoxLayout;
  hautPlein->addStretch(1);
  auto* quitterPlein = new BoutonPanneau(Icones::code(u"fullscreen_exit"), QStringLiteral("Quitter le plein écran (Échap)"),
                                         [this] { basculerPleinEcran(false); }, false, _vuePleinEcran);
  quitterPlein->setObjectName(QStringLiteral("quitterPleinEcran"));
  hautPlein->addWidget(quitterPlein);
  hautPlein->addSpacing(12);
  pilePlein->addLayout(hautPlein);
  _apercuPlein = new ApercuMontage(*_c, *_lecture, *_images, _vuePleinEcran);
  pilePlein->addWidget(_apercuPlein, 1);
  _transportPlein = new TransportMontage(*_c, {[this] { _lecture->basculer(); }, [this] { basculerPleinEcran(); }}, true,
                                         _vuePleinEcran);
  pilePlein->addWidget(_transportPlein);
  _vuePleinEcran->hide();

  _voileDepot = new VoileDepot(this);
  _voileDepot->hide();
  _pastilleImport = new Pastille(QStringLiteral("pastilleImport"), QStringLiteral("Importation…"), this);
  _pastilleEffets = new Pastille(QStringLiteral("pastilleEffets"), QString(), this);
  connect(&_c->progressionEffets, &SignalObservable::change, this, &EditeurMontage::_majPastilles);
  _message = pastille(QStringLiteral("message"), this);
  _message->setWordWrap(true);
  _message->setAlignment(Qt::AlignCenter);
  // Single shot and restarted for each message, so a new text gets its full 3.5 seconds even if it
  // replaces another.
  _finMessage.setSingleShot(true);
  _finMessage.setInterval(3500);
  connect(&_finMessage, &QTimer::timeout, _message, &QWidget::hide);

  // Installed on the application so that keys are seen before the focused button or scroll area
  // uses them; eventFilter then sorts out those meant for this screen.
  qApp->installEventFilter(this);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &EditeurMontage::_fermerAvantDeQuitter);
  _majBandeau();
  // A project opened as it was saved: its library's lengths are probed anew.
  if (videos.isEmpty()) {
    for (const QString& chemin : _c->projet().medias) {
      // Missing files are passed over here, as there is nothing to read. Each probe runs on its
      // own, so a slow file does not hold up the others.
      if (QFileInfo::exists(chemin)) lancerDetache(_sonder(chemin), "editor");
    }
  }
  // Started last: a QCoro task runs at once up to its first real wait, so the widgets it relies on
  // must already exist.
  lancerDetache(_demarrer(std::move(videos)), "editor");
}

EditeurMontage::~EditeurMontage() {
  // Taken off first, so that no key reaches the screen while its parts are being released.
  qApp->removeEventFilter(this);
  // Cuts these two signals before the teardown, so that a message or a panel request raised during
  // it does not call back into the screen.
  disconnect(&_c->messageUtilisateur, nullptr, this, nullptr);
  disconnect(&_c->demandeReglage, nullptr, this, nullptr);
  // The players first, then the decoded pictures and thumbnails, the controller last.
  _lecture->liberer();
  _images->liberer();
  Miniatures::instance().vider();
  // Edits still waiting for the autosave are written all the same.
  _c->dispose();
}

QWidget* EditeurMontage::_construirePanneauMedias() {
  PanneauMedias::Dependances d;
  d.choisirVideos = [this](QWidget* parent) { return _env.videos(parent); };
  d.choisir = [this](QWidget* parent, QString libelle, QStringList extensions) {
    return _env.fichiers(parent, std::move(libelle), std::move(extensions));
  };
  auto* panneau = new PanneauMedias(*_c, std::move(d), _rangee);
  // Kept because the first step of the tour points at the import button.
  _cleMedias = panneau->boutonImporter();
  return panneau;
}

QWidget* EditeurMontage::_construirePanneauProprietes() { return new PanneauProprietes(*_c, _rangee); }

QCoro::Task<> EditeurMontage::_demarrer(QStringList videos) {
  // The screen may be destroyed while a coroutine waits. This guarded pointer turns null then, and
  // the coroutines here test it after a wait before touching a member.
  QPointer<EditeurMontage> garde(this);
  const bool vue = co_await _env.memoire.dejaVue();
  if (garde && !vue) _apresProchaineImage([this] { _fixerEtape(0); });
  if (!garde) co_return;
  if (!videos.isEmpty()) {
    // Sent through _lancer, so an import that fails at opening is told to the user like one
    // started by hand.
    _apresProchaineImage([this, videos] { _lancer(importer(videos)); });
  }
}

QCoro::Task<> EditeurMontage::_sonder(QString chemin) {
  QPointer<EditeurMontage> garde(this);
  try {
    co_await Sondages::lire(chemin);
  } catch (const ErreurMontage&) {
    co_return;  // the tile stays without its length
  }
  // The cast holds because _construirePanneauMedias makes this very type, though it returns a
  // plain QWidget pointer.
  if (garde) static_cast<PanneauMedias*>(_medias)->actualiser();
}

void EditeurMontage::_apresProchaineImage(std::function<void()> fn) {
  // A zero timer runs once control is back in the event loop. With this object as its context, the
  // call is dropped if the screen is destroyed first.
  QTimer::singleShot(0, this, std::move(fn));
}

void EditeurMontage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  setFocus();
  _disposer();
}

void EditeurMontage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _disposer();
}

void EditeurMontage::_disposer() {
  // The whole layout is worked out again from the current size and choices, so calling this more
  // than once does no harm. The transport's minimum width stands for the preview's, since they
  // share a column.
  _disposition = disposerEditeur(width(), height(), _panneauGauche, _panneauDroit, _hauteurTimeline,
                                 _transport->largeurMinimum(), _dernierPanneau);
  _medias->setVisible(_disposition.medias);
  _separateurMedias->setVisible(_disposition.medias);
  // The width is set even when the panel is hidden, so it is ready when shown. The cast drops the
  // fraction: 240.7 becomes 240.
  _medias->setFixedWidth(static_cast<int>(_disposition.largeurMedias));
  _proprietes->setVisible(_disposition.proprietes);
  _separateurProprietes->setVisible(_disposition.proprietes);
  _proprietes->setFixedWidth(static_cast<int>(_disposition.largeurProprietes));
  _zoneTimeline->setFixedHeight(static_cast<int>(_disposition.hauteurTimeline));
  _barre->fixerPanneaux(_disposition.medias, _disposition.proprietes);
  // Layouts do not manage these overlays, so they must be resized here to keep covering the
  // screen.
  _vuePleinEcran->setGeometry(rect());
  _voileDepot->setGeometry(rect());
  _majPastilles();
  // Placed just while visible, which is why _afficherMessage shows the label before it calls this
  // method.
  if (_message->isVisible()) {
    // The width is fixed first because the height of wrapped text depends on it. A screen 400 wide
    // gives 376, one 1000 wide gives 520.
    _message->setFixedWidth(std::min(520, width() - 24));
    _message->adjustSize();
    _message->move((width() - _message->width()) / 2, height() - _message->height() - 40);
  }
  if (_couche) _couche->setGeometry(rect());
}

void EditeurMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), CouleursMontage::fond());
}

void EditeurMontage::basculerPanneauGauche() {
  // Inverts what is on screen, not the stored choice. If the library was wanted but gave way to
  // the properties, one click brings it back, and the line below makes the properties give way
  // instead.
  _panneauGauche = !_disposition.medias;
  if (*_panneauGauche) _dernierPanneau = PanneauEditeur::medias;
  _disposer();
}

void EditeurMontage::basculerPanneauDroit() {
  // Same rule on the right: a panel hidden for lack of room comes back at the first click, and the
  // library gives way if both do not fit.
  _panneauDroit = !_disposition.proprietes;
  if (*_panneauDroit) _dernierPanneau = PanneauEditeur::proprietes;
  _disposer();
}

void EditeurMontage::_ouvrirPanneauDroit() {
  if (!_c->demandeReglage.valeur()) return;
  // An empty choice is not equal to false, so the first test matches an explicit refusal. The
  // second covers a user who has not chosen, in a window under 1000 wide.
  if (_panneauDroit == false || (!_panneauDroit && !_disposition.large)) {
    _panneauDroit = true;
    _dernierPanneau = PanneauEditeur::proprietes;
    _disposer();
  } else if (!_disposition.proprietes) {
    // Shown by choice, but made way for the media library in a narrow window.
    _dernierPanneau = PanneauEditeur::proprietes;
    _disposer();
  }
}

void EditeurMontage::basculerPleinEcran(std::optional<bool> valeur) {
  // Without a value the state flips; with one it is set, so asking to leave when already out
  // changes nothing.
  _pleinEcran = valeur.value_or(!_pleinEcran);
  _vuePleinEcran->setVisible(_pleinEcran);
  _apercu->setVisible(!_pleinEcran);
  if (_pleinEcran) _vuePleinEcran->raise();
  // The tour must stay on top, and raising the full-screen view has just covered it.
  if (_couche) _couche->raise();
  // Hiding or showing a view can move the focus, so it is taken back once these changes are done.
  _apresProchaineImage([this] { setFocus(); });
}

void EditeurMontage::_afficherMessage() {
  const std::optional<QString> texte = _c->messageUtilisateur.valeur();
  // Clearing the value below can call this slot again; the empty value ends that second call. The
  // text was copied beforehand, so it outlives the reset.
  if (!texte) return;
  // Cleared at once, so that the same text can come again.
  _c->messageUtilisateur.fixer(std::nullopt);
  _message->setText(frenchNoBreakSpaces(*texte));
  _message->show();
  _message->raise();
  _disposer();
  _finMessage.start();
  emit messageAffiche(*texte);
}

void EditeurMontage::_majBandeau() {
  // No missing file means no bar. With three missing, the text gives the number and names the
  // first.
  _bandeau->setVisible(!_absents.isEmpty());
  if (_absents.isEmpty()) return;
  const QString texte = _absents.size() == 1
                            ? QStringLiteral("Un fichier du projet est introuvable (déplacé ou supprimé) : ") + _absents.first()
                            : QString::number(_absents.size()) + QStringLiteral(" fichiers du projet sont introuvables, dont ") +
                                  _absents.first();
  // The tooltip keeps the full sentence, because the visible one may be cut.
  _texteBandeau->setToolTip(texte);
  _texteBandeauCoupe->setText(texte);
}

void EditeurMontage::_majPastilles() {
  // A count rather than a flag: with two imports running, the pill stays until the second one
  // ends.
  _pastilleImport->placer(_importsEnCours > 0);
  const std::optional<double> effets = _c->progressionEffets.valeur();
  if (effets) {
    // The progress is a fraction, rounded to a whole percentage: 0.374 shows 37.
    _pastilleEffets->fixerTexte(QStringLiteral("Préparation des effets de clic : %1 %").arg(std::lround(*effets * 100)));
  }
  // Both pills stand at the same spot. This one is placed, and so raised, last: it covers the
  // import pill while both are shown.
  _pastilleEffets->placer(effets.has_value());
  if (_couche) _couche->raise();
}

void EditeurMontage::_fixerEtape(std::optional<int> etape) {
  _etape = etape;
  if (!_etape) {
    // Deleted later because the call can come from the layer's own callback, whose code is still
    // running. The pointer is cleared at once, so a new tour builds a new layer.
    if (_couche) _couche->deleteLater();
    _couche = nullptr;
    return;
  }
  if (_couche == nullptr) {
    // Built on the first step and kept for the following ones. Each step is tied to a widget of
    // the screen that it explains, so those widgets must already be built.
    std::vector<EtapeDecouverte> etapes = {
        {_cleMedias, QStringLiteral("Importez vos vidéos"),
         QStringLiteral("Importez des vidéos, des images ou des sons, ou déposez-les sur la fenêtre. Le bouton + ajoute "
                        "un média à la fin du montage.")},
        {_zoneTimeline, QStringLiteral("La timeline"),
         QStringLiteral("Les clips se placent sur les pistes. Glissez la tête de lecture pour parcourir le montage ; la "
                        "molette fait défiler le temps, Ctrl et la molette zooment.")},
        {_outils, QStringLiteral("Les outils"),
         QStringLiteral("Sélectionnez un clip : ses outils s'allument (Diviser, Vitesse, Volume, Animation, Transition, "
                        "Effets de clic). Un clic ouvre le réglage à droite. Clic droit et double-clic marchent aussi.")},
        {_barre->boutonExport(), QStringLiteral("Exportez"),
         QStringLiteral("Quand le montage est prêt, exportez-le en MP4. Le projet, lui, s'enregistre tout seul.")},
    };
    _couche = new CoucheDecouverte(std::move(etapes), [this] { _fixerEtape(_etape.value_or(0) + 1); },
                                   [this] { _finDecouverte(); }, this);
    _couche->setGeometry(rect());
    _couche->show();
  }
  _couche->raise();
  _couche->montrerEtape(*_etape);
}

void EditeurMontage::_finDecouverte() {
  _fixerEtape(std::nullopt);
  // The tour is marked as seen when it ends, not when it opens, so leaving the editor midway lets
  // it come back at the next opening.
  lancerDetache(_env.memoire.marquerVue(), "editor tour");
  setFocus();
}

// Waits for a task and turns whatever it throws into a text for the user. The two errors that
// carry their own wording are caught before the general ones, which add a prefix or a fixed
// sentence.
QCoro::Task<> EditeurMontage::_montrerEchec(QCoro::Task<> tache) {
  QPointer<EditeurMontage> garde(this);
  std::optional<QString> texte;
  try {
    co_await std::move(tache);
  } catch (const ErreurMontage& erreur) {
    texte = erreur.message;
  } catch (const ErreurStockage& erreur) {
    texte = erreur.message();
  } catch (const std::exception& erreur) {
    texte = QStringLiteral("L'opération a échoué : ") + QString::fromUtf8(erreur.what());
  } catch (...) {
    texte = QStringLiteral("L'opération a échoué.");
  }
  // The controller belongs to the screen, so it is reached only if the screen is still there.
  if (texte && garde) _c->messageUtilisateur.fixer(*texte);
}

// Returns without waiting for the end; the wrapped task reports its own failure, so callers need
// no handler.
void EditeurMontage::_lancer(QCoro::Task<> tache) { lancerDetache(_montrerEchec(std::move(tache)), "editor"); }

// A sound keeps the time it was dropped at, whatever the track. On the main track, or off any
// track, the index among the clips counts and the time is left out. Elsewhere the time is kept and
// the index is not passed.
void EditeurMontage::_depot(const QString& chemin, double temps, const Piste* piste, std::optional<int> indice) {
  if (genreDe(chemin) == GenreFichier::audio) {
    _lancer(_c->ajouterMedia(chemin, temps));
  } else if (piste == nullptr || piste->type == TypePiste::principale) {
    _lancer(_c->ajouterMedia(chemin, std::nullopt, indice));
  } else {
    _lancer(_c->ajouterMedia(chemin, temps, std::nullopt, true));
  }
}

QCoro::Task<> EditeurMontage::ajouterPiste(GenrePiste genre) {
  QPointer<EditeurMontage> garde(this);
  _lecture->pause();
  // A text track needs no file, so it is added at once, without the picker or the import pill.
  if (genre == GenrePiste::texte) {
    _c->ajouterPisteTexte();
    co_return;
  }
  GroupeFichiers groupe;
  // Overlaid videos and images keep this default; the main and audio cases replace it.
  TypePiste type = TypePiste::superposition;
  switch (genre) {
    case GenrePiste::principale:
      groupe = groupeVideosEtImages();
      type = TypePiste::principale;
      break;
    case GenrePiste::incrustation:
      groupe = groupeVideos();
      break;
    case GenrePiste::image:
      groupe = groupeImages();
      break;
    case GenrePiste::audio:
      groupe = groupeSons();
      type = TypePiste::audio;
      break;
    case GenrePiste::texte:
      break;
  }
  const QStringList fichiers = co_await _env.fichiers(this, groupe.libelle, groupe.extensions);
  // Nothing of the screen may be used if it went away while the file picker was open. An empty
  // list then means that no file was chosen, and no track is added.
  if (!garde) co_return;
  setFocus();
  if (fichiers.isEmpty()) co_return;
  // Counted after the picker closes, so that the pill does not show while the user is still
  // choosing.
  ++_importsEnCours;
  _majPastilles();
  // A failure is kept aside so that the count goes down in that case too, then thrown again for
  // _lancer to report. Without this the pill would stay after a failed import.
  std::exception_ptr echec;
  try {
    co_await _c->ajouterSurNouvellePiste(type, fichiers);
  } catch (...) {
    echec = std::current_exception();
  }
  if (garde) {
    --_importsEnCours;
    _majPastilles();
  }
  if (echec) std::rethrow_exception(echec);
}

QCoro::Task<> EditeurMontage::importer(QStringList chemins) {
  QPointer<EditeurMontage> garde(this);
  ++_importsEnCours;
  _majPastilles();
  emit importLance(chemins);
  std::exception_ptr echec;
  try {
    co_await _c->importerEtPoser(chemins);
    // Reached when the import did not throw, so a failed one leaves the timeline's view alone.
    if (garde) _timeline->etat().ajuster();
  } catch (...) {
    echec = std::current_exception();
  }
  if (garde) {
    --_importsEnCours;
    _majPastilles();
  }
  if (echec) std::rethrow_exception(echec);
}

QCoro::Task<bool> EditeurMontage::enregistrer() {
  QPointer<EditeurMontage> garde(this);
  if (_enregistrementEnCours) {
    // One save at a time: wait for the one running.
    const bool reussi = co_await qCoro(this, &EditeurMontage::enregistrementTermine);
    co_return reussi;
  }
  _enregistrementEnCours = true;
  ControleurMontage* c = _c.get();
  co_await c->enregistrer();
  // Must come before any use of c: the controller goes with the screen, and the raw pointer would
  // then be dead.
  if (!garde) co_return false;
  // The outcome is read from the controller's status, since the awaited call returns nothing.
  const bool reussi = c->statutSauvegarde.valeur() != ControleurMontage::kStatutEchec;
  // Lowered before the signal, so that a waiter woken by it finds no save running.
  _enregistrementEnCours = false;
  emit enregistrementTermine(reussi);
  co_return reussi;
}

QCoro::Task<> EditeurMontage::enregistrerEtDire() {
  QPointer<EditeurMontage> garde(this);
  // A repeated shortcut during a save adds no second message.
  if (_enregistrementEnCours) co_return;
  const bool reussi = co_await enregistrer();
  if (!garde) co_return;
  _c->messageUtilisateur.fixer(reussi ? QStringLiteral("Projet enregistré.")
                                      : QStringLiteral("Le projet n'a pas pu être enregistré."));
}

QCoro::Task<> EditeurMontage::quitter() {
  QPointer<EditeurMontage> garde(this);
  // A second request to leave does nothing, and the same flag keeps _fermerAvantDeQuitter from
  // closing the controller again.
  if (_quitte) co_return;
  _quitte = true;
  _lecture->pause();
  // The final save, waited for a bounded while: a stuck disk does not keep the user in the editor.
  // Should it end later, the store still writes it.
  QPointer<ControleurMontage> c = _c.get();
  // Shared because the detached task may go on after the wait below has given up and this
  // coroutine has ended; it still needs somewhere to write.
  auto fermeture = std::make_shared<bool>(false);
  // The values go in as parameters, not captures: a coroutine keeps its parameters in its own
  // frame, while captures would die with the temporary lambda.
  lancerDetache([](QPointer<EditeurMontage> e, QPointer<ControleurMontage> c, std::shared_ptr<bool> fini) -> QCoro::Task<> {
    if (e && e->_enregistrementEnCours) {
      // Joins two signals into one wait, so that it ends with the running save or with the
      // screen's destruction, whichever comes first.
      RelaisFin relais;
      QObject::connect(e.data(), &EditeurMontage::enregistrementTermine, &relais, &RelaisFin::fini);
      QObject::connect(e.data(), &QObject::destroyed, &relais, &RelaisFin::fini);
      co_await qCoro(&relais, &RelaisFin::fini);
    }
    if (c) co_await c->fermer();
    *fini = true;
    if (e) emit e->fermetureTerminee();
  }(garde, c, fermeture), "editor");
  // The closing may have finished without pausing, and its signal has then already gone by.
  // Testing the flag avoids waiting the full 5 seconds for it.
  if (!*fermeture) co_await qCoro(this, &EditeurMontage::fermetureTerminee, std::chrono::milliseconds(kAttenteSauvegardeMs));
  if (!garde) co_return;
  // Kept last, since taking the screen off the navigator may destroy it.
  if (Navigateur* n = Navigateur::de(this)) n->pop();
}

void EditeurMontage::_fermerAvantDeQuitter() {
  // When the user has already left through quitter(), its closing is under way and must not be
  // started twice.
  if (_quitte) return;
  _quitte = true;
  _lecture->pause();
  // The program is going: the final save gets a bounded wait of its own.
  bool fini = false;
  // The quit signal calls this slot directly and the program goes on closing when it returns, so a
  // nested loop is needed to let the save progress.
  QEventLoop boucle;
  auto tache = [](ControleurMontage* c, bool* fini, QEventLoop* boucle) -> QCoro::Task<> {
    co_await c->fermer();
    *fini = true;
    boucle->quit();
  };
  auto enCours = tache(_c.get(), &fini, &boucle);
  // If the save ended without pausing, quit() was called before the loop ran and would have no
  // effect on it; the flag skips the loop in that case.
  if (!fini) {
    QTimer::singleShot(kAttenteSauvegardeMs, &boucle, &QEventLoop::quit);
    boucle.exec();
  }
}

QCoro::Task<> EditeurMontage::renommer() {
  QPointer<EditeurMontage> garde(this);
  const std::optional<QString> reponse = co_await demanderNomProjet(this, _c->projet().nom);
  if (!garde) co_return;
  // A cancelled dialog gives no answer and a blank one trims to nothing; both keep the old name.
  if (reponse && !reponse->trimmed().isEmpty()) {
    const QString nom = reponse->trimmed();
    // The name is changed through the controller rather than on the project directly, like other
    // edits.
    _c->modifier([nom](Projet& p) { p.nom = nom; });
  }
  setFocus();
}

QCoro::Task<> EditeurMontage::exporter() {
  QPointer<EditeurMontage> garde(this);
  _lecture->pause();
  // Brings the stored project up to date first. A save reported as failed does not stop the
  // export, which is given the project held in memory.
  co_await enregistrer();
  if (!garde) co_return;
  co_await ouvrirExport(this, _c->projet());
  if (garde) setFocus();
}

// The :: picks the free function; the plain name would call this method again without end.
bool EditeurMontage::traiterTouche(QKeyEvent& touche) { return ::traiterTouche(touche, *_clavier); }

bool EditeurMontage::eventFilter(QObject* objet, QEvent* evenement) {
  if (evenement->type() != QEvent::KeyPress) return QWidget::eventFilter(objet, evenement);
  // A filter on the application also sees events sent to objects that are not widgets, such as the
  // native window. These give null here and pass through.
  auto* cible = qobject_cast<QWidget*>(objet);
  // Only keys meant for this screen, before its buttons and scroll areas take Space and the arrows;
  // never while a dialog is over it.
  if (cible == nullptr || !isVisible() || QApplication::activeModalWidget() != nullptr) return false;
  // Keys for another window or another screen are left alone: the target must be this widget or
  // one inside it.
  if (cible != this && !isAncestorOf(cible)) return false;
  // While the tour is open, keys go to it and do not edit the project underneath.
  if (_couche != nullptr) return false;
  // Returning true stops the key here, so the focused button does not act on it as well. An unused
  // key goes on its normal way.
  if (traiterTouche(*static_cast<QKeyEvent*>(evenement))) {
    evenement->accept();
    return true;
  }
  return false;
}

void EditeurMontage::dragEnterEvent(QDragEnterEvent* event) {
  // Without acceptance Qt sends no drop for this drag, so text or other contents are refused from
  // the start.
  if (!event->mimeData()->hasUrls()) return;
  event->acceptProposedAction();
  _survol = true;
  _voileDepot->setGeometry(rect());
  _voileDepot->show();
  _voileDepot->raise();
}

void EditeurMontage::dragLeaveEvent(QDragLeaveEvent*) {
  _survol = false;
  _voileDepot->hide();
}

void EditeurMontage::dropEvent(QDropEvent* event) {
  _survol = false;
  _voileDepot->hide();
  QStringList chemins;
  for (const QUrl& url : event->mimeData()->urls()) {
    // Addresses that are not files on this computer are left out, since the import works on paths.
    if (url.isLocalFile()) chemins << url.toLocalFile();
  }
  event->acceptProposedAction();
  // A drop on the screen itself gives no place in the timeline, so it follows the ordinary import,
  // unlike _depot. With no local file, nothing is started and no pill appears.
  if (!chemins.isEmpty()) _lancer(importer(chemins));
}
