/*
 * Shows the project's media, sounds, text presets and images in four tabs, from which they are
 * added to the montage by click, menu or drag. `_reconstruire` is the centre: a change of tab, of
 * the project, of the audition or of the music library empties the list and lets the tab's method
 * fill it again from current data, so rows and tiles hold no state worth keeping. Their callbacks
 * act on the controller, whose `change` signal leads back to that rebuild. Work that waits holds a
 * weak reference to `_vivant` and checks it before touching the panel again.
 */
#include "panneau_medias.h"

#include "commande_detachee.h"
#include <app/apparence/controles/clear_scroll_area.h>
#include <app/apparence/controles/menu_orvane.h>
#include <app/apparence/controles/panel_colours.h>
#include <app/apparence/controles/spinner.h>
#include <app/apparence/controles/themed_text.h>
#include <app/apparence/controles/tooltip_delay.h>
#include "controles_reglage.h"
#include <app/editeur/controleur/controleur_montage.h>
#include <app/editeur/controleur/creation_elements.h>
#include <app/editeur/modele/formats.h>
#include <app/apparence/icones.h>
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/apparence/polices.h>
#include <app/editeur/ffmpeg/sondages.h>
#include <app/apparence/theme_orvane.h>

#include <QApplication>
#include <QAudioOutput>
#include <QDrag>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr const char* kQuoi = "media panel";
constexpr int kHauteurLigneMenu = 34;

// These read the palette at each call. Passed without parentheses they serve as the colour
// function of a text; called on the spot, as for an icon, they give a colour fixed until the next
// rebuild.
QColor muet() { return PanelColours::current().hintText; }
QColor principal() { return PanelColours::current().mainText; }
QColor erreur() { return themeClair() ? QColor(0xFFE5342A) : QColor(0xFFFF453A); }

ThemedText* texte(const QString& t, double points, ThemedText::Colour couleur, QWidget* parent,
                  QFont::Weight poids = QFont::Normal, double espacement = 0) {
  return new ThemedText(t, Polices::texte(points, poids, espacement), std::move(couleur), parent);
}

ThemedText* indice(const QString& t, QWidget* parent) {
  auto* i = texte(t, 10.5, muet, parent);
  i->setWrapped(1.3);
  return i;
}

QWidget* vide(const QString& t, QWidget* parent) {
  auto* v = texte(t, 12, muet, parent);
  v->setObjectName(QStringLiteral("vide"));
  v->setWrapped(1.3);
  v->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  v->setContentsMargins(0, 24, 0, 24);
  return v;
}

// Capitals are made here, and accented ones such as the "É" of "INTÉGRÉES" need the extra height
// that `texteSurUneLigne` gives.
QWidget* titre(const QString& t, QWidget* parent) {
  return texteSurUneLigne(t.toUpper(), Polices::texte(10, QFont::Bold, 0.9), muet, parent);
}

QString duree(double secondes) { return formatTemps(secondes, false); }

// An icon button of the rows and tiles.
// A tab of the bar: its icon over its label, the shown one in the accent over a 2-pixel accent line,
// the others muted over a thin line. Painted with the palette in effect, not the widget's own.
class Onglet : public QAbstractButton {
 public:
  Onglet(char32_t icone, const QString& libelle, QWidget* parent) : QAbstractButton(parent), _icone(icone) {
    setText(libelle);
    // A click on a checkable button flips its state, so clicking the tab already shown would
    // uncheck it. `_reconstruire` sets the state of each tab again after the click, which puts
    // this right.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Makes Qt repaint the tab when the pointer enters or leaves, which the hover tint in
    // `paintEvent` depends on.
    setAttribute(Qt::WA_Hover);
  }
  QSize sizeHint() const override { return {64, 54}; }

 protected:
  // The positions suit the bar's fixed height of 54: icon from 8 to 28, label from 29 to 47,
  // accent line from 52 to 54. Changing that height moves only the line.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PanelColours c = PanelColours::current();
    if (underMouse() && !isChecked()) p.fillRect(rect(), withOpacity(c.lines, 0.35));
    const QColor couleur = isChecked() ? c.accent : c.hintText;
    p.setPen(couleur);
    p.setFont(Icones::police(18));
    p.drawText(QRectF(0, 8, width(), 20), Qt::AlignCenter, Icones::texte(_icone));
    p.setFont(Polices::texte(10.5, isChecked() ? QFont::DemiBold : QFont::Normal));
    p.drawText(QRectF(0, 29, width(), 18), Qt::AlignCenter, text());
    if (isChecked()) {
      p.fillRect(QRectF(0, height() - 2, width(), 2), c.accent);
    } else {
      p.fillRect(QRectF(0, height() - 1, width(), 1), c.lines);
    }
  }

 private:
  char32_t _icone;
};

// The icon is drawn once in the text colour of the moment; a new palette shows only on a button
// made after it.
QToolButton* boutonIcone(const char16_t* nom, const QString& infobulle, QWidget* parent, double pixels = 18) {
  auto* b = new QToolButton(parent);
  b->setIcon(Icones::icone(Icones::code(nom), pixels, principal()));
  b->setIconSize(QSize(int(pixels), int(pixels)));
  b->setToolTip(infobulle);
  b->setAutoRaise(true);
  b->setMinimumSize(30, 30);
  return b;
}

// A box with rounded corners in the neutral surface or lit with the accent.
class Boite : public QWidget {
 public:
  // An invalid `bord` means no outline, which is how the sound rows ask for a plain box.
  Boite(bool allumee, QColor bord, QWidget* parent) : QWidget(parent), _allumee(allumee), _bord(bord) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const PanelColours c = PanelColours::current();
    QPainterPath forme;
    // The pen is centred on the path, so moving the shape in by half a pixel puts the 1-pixel
    // outline wholly inside the widget.
    forme.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(forme, _allumee ? withOpacity(c.accent, 0.15) : c.cardSurface);
    if (_bord.isValid()) {
      p.setPen(QPen(_bord, 1));
      p.drawPath(forme);
    }
  }

 private:
  bool _allumee;
  QColor _bord;
};

// The picture of a tile: a frame of its file at a tenth of its length, covering the area with its
// top corners rounded like the tile's, repainted as the thumbnail cache fills.
class Vignette : public QWidget {
 public:
  // The length is copied when the tile is made, so one learnt later needs a new tile. The cache's
  // signal does not say which file it concerns: each picture on show repaints, and the connection
  // ends with the widget.
  Vignette(QString chemin, double duree, bool estImage, QWidget* parent)
      : QWidget(parent), _chemin(std::move(chemin)), _duree(duree), _estImage(estImage) {
    setObjectName(QStringLiteral("vignette"));
    connect(&Miniatures::instance(), &Miniatures::revisionChangee, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // A video not probed yet waits for its length: asked without it, the cache would cut it into
    // one frame for good.
    if (!_estImage && !(_duree > 0)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forme;
    // The shape goes 8 pixels below the widget, more than the radius of 7, so the lower rounding
    // falls outside and the picture meets the name's band with square corners.
    forme.addRoundedRect(QRectF(0, 0, width(), height() + 8), 7, 7);
    p.setClipPath(forme);
    peindreVignette(p, QRectF(rect()), _chemin, _duree, _estImage);
  }

 private:
  QString _chemin;
  double _duree;
  bool _estImage;
};

// The chip under the pointer while a file is dragged: its icon and name in white on the accent,
// over a soft shadow.
class Fantome {
 public:
  Fantome(QString texte, char32_t icone) : _texte(std::move(texte)), _icone(icone) {}

  // Sizes are in logical pixels and the pixmap is enlarged by `ratio` to stay sharp. A name 60
  // wide in a font 15 high gives a chip of 100 × 27, or 116 × 43 with the shadow's margins; at
  // ratio 2 the pixmap is 232 × 86.
  QPixmap image(qreal ratio) const {
    constexpr double kOmbre = 8;
    const QFont police = Polices::texte(12);
    const QFontMetricsF mesure(police);
    const QString nom = mesure.elidedText(_texte, Qt::ElideRight, 180);
    const QSizeF puce(10 + 14 + 6 + mesure.horizontalAdvance(nom) + 10, 6 + std::max(14.0, mesure.height()) + 6);
    const QSizeF tout = puce + QSizeF(2 * kOmbre, 2 * kOmbre);
    QPixmap image((tout * ratio).toSize());
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF boite(QPointF(kOmbre, kOmbre), puce);
    // The shadow's blur as rings fading outwards, stacking to about half black under the chip.
    p.setPen(Qt::NoPen);
    // Drawn from the widest ring inwards, with the opacity rising from 6 to 27 out of 255. Each is
    // shifted 2 pixels down, so the shadow falls below the chip.
    for (int i = int(kOmbre); i >= 1; --i) {
      p.setBrush(QColor(0, 0, 0, 30 - 3 * i));
      p.drawRoundedRect(boite.adjusted(-i, -i + 2, i, i + 2), 8 + i, 8 + i);
    }
    p.setBrush(PanelColours::current().accent);
    p.drawRoundedRect(boite, 8, 8);
    p.setPen(Qt::white);
    p.setFont(Icones::police(14));
    p.drawText(QRectF(boite.left() + 10, boite.top(), 14, boite.height()), Qt::AlignCenter, Icones::texte(_icone));
    p.setFont(police);
    // The name starts after the left padding, the icon and the gap (10 + 14 + 6 = 30), and 10 more
    // are kept free at the right.
    p.drawText(QRectF(boite.left() + 30, boite.top(), boite.width() - 40, boite.height()), Qt::AlignVCenter | Qt::AlignLeft,
               nom);
    return image;
  }
  // The chip's corner sits where the widget's corner was: the shadow's margin is taken off the grab.
  static QPoint prise(QPoint dansLaSource) { return dansLaSource + QPoint(8, 8); }

 private:
  QString _texte;
  char32_t _icone;
};

// Makes the widget it watches a drag source of a media file: once the left button has moved far
// enough, the path goes as the drag's data, the chip follows the pointer at the grab offset and the
// widget stays in place at 40 % until the drop.
class SourceGlisse : public QObject {
 public:
  // The source is the parent, so this object lives as long as the widget it watches and needs no
  // other owner.
  SourceGlisse(QWidget* source, QString chemin, QString nom, char32_t icone, std::function<void(QDrag&)> glisser)
      : QObject(source),
        _source(source),
        _chemin(std::move(chemin)),
        _fantome(std::move(nom), icone),
        _glisser(std::move(glisser)) {
    source->installEventFilter(this);
  }

 protected:
  // Presses and releases are let through, so the widget keeps its usual behaviour; only the move
  // that starts a drag is consumed. A press on the picture passes up to the tile and arms a drag,
  // while a button inside the tile accepts its own press and arms none.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        const auto* souris = static_cast<QMouseEvent*>(e);
        if (souris->button() == Qt::LeftButton) _appui = souris->position().toPoint();
        return false;
      }
      case QEvent::MouseMove: {
        const auto* souris = static_cast<QMouseEvent*>(e);
        if (!_appui || !(souris->buttons() & Qt::LeftButton)) return false;
        // The distance is the sum of both axes. With a start distance of 10, a move of 4 and 5
        // counts 9 and starts nothing; 6 and 5 counts 11 and starts the drag.
        if ((souris->position().toPoint() - *_appui).manhattanLength() < QApplication::startDragDistance()) return false;
        const QPoint prise = *_appui;
        // Disarmed before the drag starts, since events are still handled while it runs and a
        // second drag must not begin from the same press. The grab point was copied first for that
        // reason.
        _appui.reset();
        _lancer(prise);
        return true;
      }
      case QEvent::MouseButtonRelease: _appui.reset(); return false;
      default: return false;
    }
  }

 private:
  void _lancer(QPoint prise) {
    auto* glisse = new QDrag(_source);  // Qt deletes it once the drag is over
    // `release` gives the data up to the drag, which owns it from here on.
    glisse->setMimeData(donneesGlisseMedia(_chemin).release());
    glisse->setPixmap(_fantome.image(_source->devicePixelRatioF()));
    glisse->setHotSpot(Fantome::prise(prise));
    auto* pale = new QGraphicsOpacityEffect(_source);
    pale->setOpacity(0.4);
    _source->setGraphicsEffect(pale);
    // The drop may rebuild the panel and delete this source before the drag returns.
    const QPointer<QWidget> source = _source;
    _glisser(*glisse);
    // This object is a child of the source and may be gone with it, so only the local guarded
    // pointer is read after the drag. Setting no effect also deletes the faded one.
    if (source) source->setGraphicsEffect(nullptr);
  }

  QWidget* _source;
  QString _chemin;
  Fantome _fantome;
  std::function<void(QDrag&)> _glisser;
  // Where the left button went down, in the source's coordinates; empty when no press is waiting
  // to become a drag.
  std::optional<QPoint> _appui;
};

// Two columns of cells of one shape (width over height); the grid is as high as its rows, which the
// layout asks for the width it gives. A fixed vertical policy would cap that height at the one of
// the size hint's width, cutting the last rows of a wider panel.
class GrilleDeuxColonnes : public QWidget {
 public:
  static constexpr int kEcart = 8;
  GrilleDeuxColonnes(double rapport, QWidget* parent) : QWidget(parent), _rapport(rapport) {
    QSizePolicy politique(QSizePolicy::Preferred, QSizePolicy::Preferred);
    politique.setHeightForWidth(true);
    setSizePolicy(politique);
  }
  // The cell must already be a child of the grid: this only records it. Its place comes from the
  // next resize.
  void ajouter(QWidget* cellule) { _cellules << cellule; }
  bool hasHeightForWidth() const override { return true; }
  // Rows are counted rounding up. At a width of 200 and a ratio of 1.25, a cell is 96 × 76.8;
  // three cells take 2 rows, 2 × 76.8 + 8 = 161.6, hence 162. Without cells the height is 0.
  int heightForWidth(int largeur) const override {
    const int lignes = static_cast<int>((_cellules.size() + 1) / 2);
    return static_cast<int>(std::ceil(lignes * hauteurCase(largeur) + std::max(0, lignes - 1) * kEcart));
  }
  QSize sizeHint() const override { return {200, heightForWidth(200)}; }

 protected:
  // Uses the same cell height as `heightForWidth`, so the rows fill exactly what was asked for.
  // The cell of index 2 goes to column 0 of row 1.
  void resizeEvent(QResizeEvent*) override {
    const double l = (width() - kEcart) / 2.0;
    const double h = hauteurCase(width());
    for (int i = 0; i < _cellules.size(); ++i) {
      _cellules[i]->setGeometry(QRectF((i % 2) * (l + kEcart), (i / 2) * (h + kEcart), l, h).toRect());
    }
  }

 private:
  double hauteurCase(int largeur) const { return (largeur - kEcart) / 2.0 / _rapport; }
  double _rapport;
  QList<QWidget*> _cellules;
};

// A text preset as it will look: its style drawn by the layer painter on a 320 × 180 frame, at
// 2.6 times its size, scaled to the cell. The tooltip comes after half a second.
class CelluleStyle : public QAbstractButton {
 public:
  // The clip to paint is prepared once, here, and reused at each repaint. The preset's name is set
  // as the button's text and in the tooltip, but `paintEvent` does not draw it.
  CelluleStyle(const PresetTexte& preset, QWidget* parent) : QAbstractButton(parent), _texte(texteApercu(preset.style())) {
    setObjectName(QStringLiteral("style"));
    setText(preset.nom);
    setToolTip(QStringLiteral("Ajouter : ") + preset.nom);
    setCursor(Qt::PointingHandCursor);
    setTooltipDelay(this, 500);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const PanelColours c = PanelColours::current();
    QPainterPath forme;
    forme.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(forme, QColor(0xFF202028));
    // The clip and the scale apply to the preview alone. Without the restore, the outline would be
    // scaled too and lose its outer half to the clip.
    p.save();
    p.setClipPath(forme);
    // A cell 160 wide gives a scale of 0.5. Only the width is used, so the cell must have the 16:9
    // shape of the frame, which `_textes` gives its grid.
    const double echelle = width() / 320.0;
    p.scale(echelle, echelle);
    peindreTexte(p, _texte, 320, 180);
    p.restore();
    p.setPen(QPen(underMouse() ? c.accent : c.lines, 1));
    p.drawPath(forme);
  }

 private:
  // The text clip the preview paints: a clip's own defaults (centred, at scale 1, opaque, not turned)
  // with the preset's style at 2.6 times its size.
  static Element texteApercu(const StyleTexte& style) {
    Element e;
    e.id = QStringLiteral("apercu");
    e.type = TypeElement::texte;
    StyleTexte copie = style.copie();
    // Only the preview's copy is enlarged, from 0.1 to 0.26 for example; the clip added by a click
    // gets the preset's real size.
    copie.taille *= 2.6;
    e.texte = copie;
    return e;
  }

  Element _texte;
};

}  // namespace

namespace {

// These lists only tell the file chooser what to offer. The tab a file appears in is decided by
// `genreDe`.
const QStringList kImages = {"png", "jpg", "jpeg", "webp", "bmp", "gif"};
const QStringList kSons = {"mp3", "wav", "m4a", "aac", "ogg", "flac", "wma", "opus"};

}  // namespace

namespace {

class LecteurQt : public LecteurEcoute {
 public:
  LecteurQt() {
    _lecteur.setAudioOutput(&_sortie);
    // A sound that cannot be played is reported like one that has ended, so its row does not stay
    // lit. One failure may be reported here and by the error signal below; the panel ignores the
    // second report because its mark is already cleared.
    QObject::connect(&_lecteur, &QMediaPlayer::mediaStatusChanged, [this](QMediaPlayer::MediaStatus s) {
      if ((s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia) && surFin) surFin(_numero);
    });
    QObject::connect(&_lecteur, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error e, const QString&) {
      if (e != QMediaPlayer::NoError && surFin) surFin(_numero);
    });
  }
  ~LecteurQt() override {
    // Cleared before the stop, so that nothing the player reports while it is being destroyed
    // calls back into the panel.
    surFin = nullptr;
    _lecteur.stop();
  }
  // Each call takes the next number, from 1 up. The caller keeps the returned number and compares
  // it with the one `surFin` receives.
  int jouer(const QString& chemin) override {
    _lecteur.stop();
    ++_numero;
    _lecteur.setSource(QUrl::fromLocalFile(chemin));
    _lecteur.play();
    return _numero;
  }
  void arreter() override { _lecteur.stop(); }

 private:
  // Declared before the player, and so destroyed after it: the player points to this output.
  QAudioOutput _sortie;
  QMediaPlayer _lecteur;
  int _numero = 0;
};

}  // namespace

std::unique_ptr<LecteurEcoute> lecteurEcouteParDefaut() { return std::make_unique<LecteurQt>(); }

// The path travels as plain text, not as a URL, so the place that receives the drop has to read it
// from `text()`.
std::unique_ptr<QMimeData> donneesGlisseMedia(const QString& chemin) {
  auto donnees = std::make_unique<QMimeData>();
  donnees->setText(chemin);
  return donnees;
}

// `exec` returns only when the drag is over. `SourceGlisse` relies on this to keep its widget
// faded until the drop, so a replacement must wait in the same way.
void PanneauMedias::lancerGlisse(QDrag& glisse) { glisse.exec(Qt::CopyAction); }

PanneauMedias::PanneauMedias(ControleurMontage& controleur, Dependances dependances, QWidget* parent)
    : QWidget(parent), _c(controleur), _d(std::move(dependances)), _lecteur(_d.lecteur()) {
  setObjectName(QStringLiteral("panneauMedias"));
  _lecteur->surFin = [this](int numero) {
    // Only the end of the audition under way clears its mark: a sound stopped for the next one
    // may still report its end after the next one started.
    if (numero != _lecture || !_enEcoute) return;
    _enEcoute.reset();
    _reconstruire();
  };
  auto* cadre = new QVBoxLayout(this);
  cadre->setContentsMargins(0, 0, 0, 0);
  cadre->setSpacing(0);
  auto* barre = new QWidget(this);
  barre->setFixedHeight(54);
  auto* rangee = new QHBoxLayout(barre);
  rangee->setContentsMargins(0, 0, 0, 0);
  rangee->setSpacing(0);
  // A tab's position here is the number given to `montrerOnglet` and tested by the switch in
  // `_reconstruire`; the two orders must agree.
  const std::array<std::pair<const char16_t*, const char*>, 4> onglets = {{
      {u"video_library", "Médias"}, {u"music_note", "Audio"}, {u"title", "Texte"}, {u"image", "Images"}}};
  for (std::size_t i = 0; i < onglets.size(); ++i) {
    auto* b = new Onglet(Icones::code(onglets[i].first), QString::fromUtf8(onglets[i].second), barre);
    connect(b, &QAbstractButton::clicked, this, [this, i] { montrerOnglet(int(i)); });
    rangee->addWidget(b, 1);
    _onglets << b;
  }
  cadre->addWidget(barre);
  auto* defilement = makeClearScrollArea(this);
  cadre->addWidget(defilement, 1);
  _liste = new QWidget;
  _pileListe = new QVBoxLayout(_liste);
  _pileListe->setContentsMargins(12, 12, 12, 12);
  _pileListe->setSpacing(0);
  setClearContent(defilement, _liste);

  // Made once and kept for the panel's whole life, unlike the rest of the list. It must exist
  // before the first `_reconstruire`, which shows it through `_medias`.
  auto* importer = new BoutonAction(Icones::code(u"upload"), QStringLiteral("Importer"), [this] {
    // Without a video chooser a null function is passed, and `_importer_` then does nothing.
    _importer_(_d.choisirVideos ? std::function<QCoro::Task<QStringList>()>([this] { return _d.choisirVideos(this); })
                                : nullptr,
               false);
  }, true, _liste);
  importer->setObjectName(QStringLiteral("importerMedias"));
  _importer = importer;
  connect(&_c, &ControleurMontage::change, this, &PanneauMedias::_reconstruire);
  _reconstruire();
  // The library is loaded without holding up the panel; until it arrives, the audio tab shows a
  // spinner. The panel and the weak reference are parameters, not captures, because a coroutine
  // keeps its parameters while this temporary lambda is gone after the statement.
  [](PanneauMedias* p, std::weak_ptr<bool> vivant) -> QCoro::Task<> {
    MusicLibrary bibliotheque = co_await p->_d.bibliotheque();
    if (vivant.expired()) co_return;
    p->_bibliotheque = std::move(bibliotheque);
    p->_reconstruire();
  }(this, _vivant);
}

// Releasing `_vivant` first makes the waiting coroutines give up when they resume. The player's
// callback is then removed before the stop, so that no rebuild runs on a panel being destroyed.
PanneauMedias::~PanneauMedias() {
  _vivant.reset();
  _lecteur->surFin = nullptr;
  _lecteur->arreter();
}

// Rebuilds even when the tab is already shown, which the checked state of the tabs needs.
void PanneauMedias::montrerOnglet(int onglet) {
  _onglet = onglet;
  _reconstruire();
}

// Asking for the key already playing stops it, so one button both starts and stops. A missing path
// also stops whatever is playing. The key must be the one given to `_ligneSon`, or no row will
// light up.
void PanneauMedias::ecouter(const QString& cle, std::optional<QString> chemin) {
  if (_enEcoute == cle || !chemin) {
    _lecteur->arreter();
    _enEcoute.reset();
  } else {
    _enEcoute = cle;
    _lecture = _lecteur->jouer(*chemin);
  }
  _reconstruire();
}

void PanneauMedias::_reconstruire() {
  for (int i = 0; i < _onglets.size(); ++i) _onglets[i]->setChecked(i == _onglet);
  // `takeAt` hands over the layout item but not its widget, so each is dealt with separately. The
  // widget is hidden at once and deleted later, because this rebuild may have been started by a
  // click on a button inside it.
  while (QLayoutItem* item = _pileListe->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      if (w != _importer) w->deleteLater();
    }
    delete item;
  }
  switch (_onglet) {
    case 0: _medias(_pileListe); break;
    case 1: _audio(_pileListe); break;
    case 2: _textes(_pileListe); break;
    default: _images(_pileListe); break;
  }
  // Takes the free height below, so that a short list stays at the top.
  _pileListe->addStretch(1);
}

// Waits for the user's choice, imports the files, then, if `superposer` is set, adds the accepted
// ones one by one as overlays. What the coroutine needs is passed as parameters so that it
// outlives this call.
void PanneauMedias::_importer_(std::function<QCoro::Task<QStringList>()> choisir, bool superposer) {
  if (!choisir) return;
  detacher([](ControleurMontage* c, std::function<QCoro::Task<QStringList>()> choisir, bool superposer,
              std::weak_ptr<bool> vivant) -> QCoro::Task<> {
    const QStringList chemins = co_await choisir();
    // An empty list, as after a cancelled choice, ends here without an import.
    if (vivant.expired() || chemins.isEmpty()) co_return;
    const QStringList acceptes = co_await c->importerDansMediatheque(chemins);
    if (!superposer) co_return;
    for (const QString& chemin : acceptes) {
      // Checked on each turn, as the panel may be destroyed while an addition is awaited. Files
      // the import did not accept are not in this list.
      if (vivant.expired()) co_return;
      co_await c->ajouterMedia(chemin, std::nullopt, std::nullopt, true);
    }
  }(&_c, std::move(choisir), superposer, _vivant), kQuoi);
}

// The returned function runs at a later time, so it holds its own copies of the label and the
// extensions. With no chooser it is null, which `_importer_` accepts.
std::function<QCoro::Task<QStringList>()> PanneauMedias::_choix(const QString& libelle, const QStringList& extensions) {
  if (!_d.choisir) return nullptr;
  return [this, libelle, extensions] { return _d.choisir(this, libelle, extensions); };
}

void PanneauMedias::_medias(QVBoxLayout* pile) {
  // The same button every time: the guided tour points at it.
  _importer->show();
  pile->addWidget(_importer);
  pile->addSpacing(6);
  pile->addWidget(indice(QStringLiteral("Glissez un média sur la timeline, ou cliquez sur + pour l'ajouter à la fin."),
                         _liste));
  pile->addSpacing(10);
  QStringList visuels;
  for (const QString& m : _c.projet().medias) {
    const GenreFichier g = genreDe(m);
    if (g == GenreFichier::video || g == GenreFichier::image) visuels << m;
  }
  if (visuels.isEmpty()) {
    pile->addWidget(vide(QStringLiteral("Aucun média. Importez des vidéos ou des images, ou déposez-les sur la fenêtre."),
                         _liste));
  }
  // Added even when there is nothing to show: a grid without cells has a height of 0.
  pile->addWidget(_grille(visuels, false));
}

// Here an imported image is also laid over the montage straight away, and the tiles' plus button
// does the same; in the media tab the import only fills the library.
void PanneauMedias::_images(QVBoxLayout* pile) {
  pile->addWidget(new BoutonAction(Icones::code(u"add_photo_alternate"), QStringLiteral("Importer une image"),
                                   [this] { _importer_(_choix(QStringLiteral("Images"), kImages), true); }, true, _liste));
  pile->addSpacing(6);
  pile->addWidget(indice(QStringLiteral("Une image s'ajoute en superposition à la tête de lecture. Placez-la et "
                                        "redimensionnez-la sur l'aperçu."),
                         _liste));
  pile->addSpacing(10);
  QStringList images;
  for (const QString& m : _c.projet().medias) {
    if (genreDe(m) == GenreFichier::image) images << m;
  }
  if (images.isEmpty()) pile->addWidget(vide(QStringLiteral("Aucune image importée."), _liste));
  pile->addWidget(_grille(images, true));
}

// Existence and length are read once per tile, so a file that vanishes or gets its length later
// shows it at the next rebuild. A missing file keeps its tile, with a red border and an icon, but
// without picture, plus button or drag.
QWidget* PanneauMedias::_grille(const QStringList& chemins, bool superposition) {
  auto* grille = new GrilleDeuxColonnes(1.25, _liste);
  for (const QString& chemin : chemins) {
    const bool existe = QFileInfo::exists(chemin);
    const bool estImage = genreDe(chemin) == GenreFichier::image;
    // Empty for a file not probed yet: the picture then receives a length of 0 and waits, and no
    // duration badge is made.
    const std::optional<InfosMedia> infos = Sondages::connu(chemin);
    auto* tuile = new Boite(false, existe ? PanelColours::current().lines : erreur(), grille);
    tuile->setObjectName(QStringLiteral("tuile"));
    tuile->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* pile = new QVBoxLayout(tuile);
    // One pixel is left at the top and sides so that the picture does not cover the border drawn
    // by the tile.
    pile->setContentsMargins(1, 1, 1, 0);
    pile->setSpacing(0);
    if (existe) {
      auto* vignette = new Vignette(chemin, infos ? infos->duree : 0, estImage, tuile);
      auto* haut = new QHBoxLayout(vignette);
      haut->setContentsMargins(3, 3, 3, 3);
      auto* ajouter = new QToolButton(vignette);
      ajouter->setObjectName(QStringLiteral("ajouter"));
      ajouter->setToolTip(superposition ? QStringLiteral("Superposer à la tête de lecture")
                                        : QStringLiteral("Ajouter à la fin de la piste principale"));
      ajouter->setIcon(Icones::icone(Icones::code(u"add"), 15, Qt::white));
      ajouter->setIconSize(QSize(15, 15));
      ajouter->setFixedSize(24, 24);
      ajouter->setCursor(Qt::PointingHandCursor);
      // The radius of 12 is half the button's 24 pixels, which makes it a disc.
      ajouter->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 12px; }")
                                 .arg(PanelColours::current().accent.name()));
      // The path is captured by value, since adding the media can rebuild the list and remove this
      // tile.
      connect(ajouter, &QToolButton::clicked, this, [this, chemin, superposition] {
        detacher(_c.ajouterMedia(chemin, std::nullopt, std::nullopt, superposition), kQuoi);
      });
      haut->addWidget(ajouter, 0, Qt::AlignTop);
      haut->addStretch(1);
      if (infos && !estImage) {
        auto* badge = new QLabel(duree(infos->duree), vignette);
        badge->setObjectName(QStringLiteral("duree"));
        badge->setFont(Polices::texte(9.5));
        badge->setStyleSheet(
            QStringLiteral("QLabel { background: rgba(0, 0, 0, 138); color: white; border-radius: 4px; padding: 1px 5px; }"));
        haut->addWidget(badge, 0, Qt::AlignTop);
      }
      pile->addWidget(vignette, 1);
      // Not a leak: the tile is the parent and deletes it.
      new SourceGlisse(tuile, chemin, nomDeFichier(chemin), Icones::code(estImage ? u"image" : u"movie"), _d.glisser);
    } else {
      pile->addStretch(1);
      pile->addWidget(new ThemedText(Icones::texte(Icones::code(u"link_off")), Icones::police(24), erreur, tuile), 0,
                      Qt::AlignCenter);
      pile->addStretch(1);
    }
    // The name's band, 18 pixels under the picture.
    auto* nom = existe ? texte(nomDeFichier(chemin), 10, principal, tuile)
                       : texte(QStringLiteral("Introuvable"), 10, erreur, tuile);
    nom->setObjectName(QStringLiteral("nom"));
    nom->setElided(true);
    nom->setFixedHeight(16);
    auto* bande = new QHBoxLayout;
    bande->setContentsMargins(5, 0, 5, 2);
    bande->addWidget(nom);
    pile->addLayout(bande);
    // The menu is made for each request and lives until it closes. Missing files have it too, so
    // that they can still be taken out of the library.
    connect(tuile, &QWidget::customContextMenuRequested, this, [this, tuile, chemin](const QPoint& point) {
      MenuOrvane menu(tuile, kHauteurLigneMenu, PanelColours::current().cardSurface);
      menu.setObjectName(QStringLiteral("menuTuile"));
      connect(menu.ajouter(QStringLiteral("Ajouter à la fin")), &QAction::triggered, this,
              [this, chemin] { detacher(_c.ajouterMedia(chemin), kQuoi); });
      connect(menu.ajouter(QStringLiteral("Superposer à la tête de lecture")), &QAction::triggered, this,
              [this, chemin] { detacher(_c.ajouterMedia(chemin, std::nullopt, std::nullopt, true), kQuoi); });
      menu.addSeparator();
      // Removes each occurrence of the path from the project's list; the file on disk is not
      // touched.
      connect(menu.ajouter(QStringLiteral("Retirer de la médiathèque")), &QAction::triggered, this,
              [this, chemin] { _c.modifier([chemin](Projet& p) { p.medias.removeAll(chemin); }); });
      menu.exec(tuile->mapToGlobal(point));
    });
    grille->ajouter(tuile);
  }
  return grille;
}

// One row for both kinds of sound. `cle` identifies it, for the lit state and the object name: the
// path for the user's sounds, the piece's id for the built-in music.
QWidget* PanneauMedias::_ligneSon(const QString& nom, const QString& sousTitre, bool introuvable, const QString& cle,
                                  std::function<void()> surEcouter, std::function<void()> surAjouter,
                                  std::optional<QString> chemin) {
  const bool ecoute = _enEcoute == cle;
  auto* ligne = new Boite(ecoute, QColor(), _liste);
  ligne->setObjectName(QStringLiteral("son-") + cle);
  auto* rangee = new QHBoxLayout(ligne);
  rangee->setContentsMargins(4, 4, 4, 4);
  auto* lire = boutonIcone(ecoute ? u"stop" : u"play_arrow", ecoute ? QStringLiteral("Arrêter") : QStringLiteral("Écouter"),
                           ligne);
  lire->setObjectName(QStringLiteral("ecouter"));
  lire->setEnabled(!introuvable);
  connect(lire, &QToolButton::clicked, this, std::move(surEcouter));
  rangee->addWidget(lire);
  auto* textes = new QVBoxLayout;
  auto* n = texte(nom, 12, principal, ligne);
  n->setElided(true);
  textes->addWidget(n);
  // A sound not measured yet has no length to tell: its name alone sits in the middle of the row.
  if (introuvable) {
    textes->addWidget(texte(QStringLiteral("Fichier introuvable"), 10, erreur, ligne));
  } else if (!sousTitre.isEmpty()) {
    textes->addWidget(texte(sousTitre, 10, muet, ligne));
  }
  rangee->addLayout(textes, 1);
  auto* ajouter = boutonIcone(u"add_circle", QStringLiteral("Ajouter à la tête de lecture"), ligne);
  ajouter->setObjectName(QStringLiteral("ajouter"));
  ajouter->setEnabled(!introuvable);
  connect(ajouter, &QToolButton::clicked, this, std::move(surAjouter));
  rangee->addWidget(ajouter);
  // Only a row that comes with a path can be dragged. The built-in pieces have none here, as
  // theirs is resolved when they are played.
  if (chemin && !introuvable) new SourceGlisse(ligne, *chemin, nom, Icones::code(u"music_note"), _d.glisser);
  return ligne;
}

void PanneauMedias::_audio(QVBoxLayout* pile) {
  pile->addWidget(new BoutonAction(Icones::code(u"upload"), QStringLiteral("Importer un son"),
                                   [this] { _importer_(_choix(QStringLiteral("Sons"), kSons), false); }, true, _liste));
  pile->addSpacing(12);
  QStringList sons;
  for (const QString& m : _c.projet().medias) {
    if (genreDe(m) == GenreFichier::audio) sons << m;
  }
  if (!sons.isEmpty()) {
    pile->addWidget(titre(QStringLiteral("Vos sons"), _liste));
    pile->addSpacing(6);
    // The path serves both as the row's key and as the file to play.
    for (const QString& chemin : sons) {
      const auto infos = Sondages::connu(chemin);
      pile->addWidget(_ligneSon(nomDeFichier(chemin), infos ? duree(infos->duree) : QString(), !QFileInfo::exists(chemin),
                                chemin, [this, chemin] { ecouter(chemin, chemin); },
                                [this, chemin] { detacher(_c.ajouterMedia(chemin), kQuoi); }, chemin));
      pile->addSpacing(4);
    }
    pile->addSpacing(12);
  }
  pile->addWidget(titre(QStringLiteral("Musiques intégrées"), _liste));
  pile->addSpacing(6);
  pile->addWidget(indice(QStringLiteral("Des boucles sans couture : ajoutées à la tête de lecture, elles couvrent le "
                                        "montage jusqu'à la fin."),
                         _liste));
  pile->addSpacing(6);
  // The coroutine started in the constructor rebuilds the list once the library has arrived, which
  // replaces this spinner.
  if (!_bibliotheque) {
    auto* attente = new Spinner(22, 2, _liste);
    pile->addWidget(attente, 0, Qt::AlignHCenter);
    return;
  }
  if (_bibliotheque->pieces().isEmpty()) {
    pile->addWidget(vide(QStringLiteral("Bibliothèque musicale absente."), _liste));
    return;
  }
  // The pieces are grouped by going through all of them for each mood, which keeps the library's
  // order inside a group. A piece appears only if its mood is among those listed.
  for (const QString& humeur : _bibliotheque->moods()) {
    pile->addSpacing(8);
    pile->addWidget(texte(humeur, 11, principal, _liste, QFont::DemiBold));
    pile->addSpacing(2);
    for (const MusicPiece& piece : _bibliotheque->pieces()) {
      if (piece.mood != humeur) continue;
      // The division is by a floating number so that the fraction is kept: a count of 92500 gives
      // 92.5.
      const QString sous = QStringLiteral("%1 bpm · %2").arg(piece.bpm).arg(duree(piece.duration.count() / 1000.0));
      pile->addWidget(_ligneSon(
          piece.title, sous, false, piece.id,
          [this, piece] {
            // Stopping needs no file, so the piece already playing is stopped at once, without
            // resolving its path again.
            if (_enEcoute == piece.id) {
              ecouter(piece.id, std::nullopt);
              return;
            }
            // Finding the piece's file may take time, during which the panel can disappear, hence
            // the check before `ecouter`. If no path is found, `ecouter` receives none and stops
            // the current sound.
            detacher([](PanneauMedias* p, MusicPiece piece, std::weak_ptr<bool> vivant) -> QCoro::Task<> {
              const std::optional<QString> chemin = co_await p->_d.resoudre(piece);
              if (!vivant.expired()) p->ecouter(piece.id, chemin);
            }(this, piece, _vivant), kQuoi);
          },
          [this, piece] { detacher(_c.ajouterMusique(piece), kQuoi); }));
      pile->addSpacing(4);
    }
  }
}

void PanneauMedias::_textes(QVBoxLayout* pile) {
  pile->addWidget(new BoutonAction(Icones::code(u"add"), QStringLiteral("Ajouter un texte"),
                                   [this] { _c.ajouterTexte(); }, true, _liste));
  pile->addSpacing(6);
  pile->addWidget(indice(QStringLiteral("Le texte s'ajoute à la tête de lecture. Double-cliquez dessus dans l'aperçu "
                                        "pour l'écrire."),
                         _liste));
  pile->addSpacing(12);
  pile->addWidget(titre(QStringLiteral("Styles"), _liste));
  pile->addSpacing(6);
  // The same shape as the 320 × 180 frame that `CelluleStyle` scales by its width alone.
  auto* grille = new GrilleDeuxColonnes(16.0 / 9.0, _liste);
  for (const PresetTexte& preset : kStylesTexte) {
    auto* cellule = new CelluleStyle(preset, grille);
    // The preset's function is passed on, not a style already made, and it is copied so that the
    // click does not depend on the loop's reference.
    connect(cellule, &QAbstractButton::clicked, this, [this, fabrique = preset.style] { _c.ajouterTexte(fabrique); });
    grille->ajouter(cellule);
  }
  pile->addWidget(grille);
}
