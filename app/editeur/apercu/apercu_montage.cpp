/*
 * Paints the project's picture at the playhead and lets the user move, resize, turn and retype
 * clips directly on it. Painting and mouse handling share one coordinate system, that of the box
 * centred in the widget, and one source for the visible overlays, so what is drawn is also what
 * can be clicked. A drag runs from _debut through _suivreGeste to _fin, each move being computed
 * from the values recorded at the press and written through the controller's gesture calls.
 * In-place text editing runs from editer to _fermerEdition, with the field placed anew whenever
 * the project, the playhead or the widget's size changes. Controller and engine signals only
 * schedule repaints or keep the field in step; nothing is painted outside paintEvent and
 * peindreScene.
 */
#include "apercu_montage.h"

#include <app/apparence/controles/tooltip_delay.h>
#include <app/editeur/modele/animation.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/modele/geometrie.h>
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/apparence/polices_texte.h>
#include <app/apparence/theme_orvane.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The end is excluded: a clip starting at 2 and lasting 3 is active at 2 but not at 5, so of two
// clips laid end to end only the second shows at the cut.
bool actif(const Element& e, double t) { return e.debut <= t && t < e.debut + e.duree; }

// The playhead on the main track's very end still shows its last clip. Past the end, where an
// overlay outlasts the track, the background shows, as in the export.
bool auBoutDe(const Piste& principale, double t) {
  return !principale.elements.empty() && std::abs(t - principale.fin()) <= limites::kTolerance;
}

QColor accent() { return themeClair() ? QColor(0xFF6A48F0) : QColor(0xFF7C5CFF); }

constexpr double kPi = 3.14159265358979323846;

// The result is opaque whatever the high byte of couleurFond holds, so a fill with it hides what
// was drawn before.
QColor fond(const Projet& projet) {
  return QColor::fromRgb(static_cast<QRgb>(projet.couleurFond) | 0xFF000000u);
}

// Draws `peindre` into a picture of its own and lays it at `opacite`: a layer made of several
// drawings must be blended once, not drawing by drawing.
void couche(QPainter& p, QSizeF taille, double opacite, const std::function<void(QPainter&)>& peindre) {
  // A practically opaque layer needs no blending, so it goes straight to `p` without the cost of
  // an intermediate picture.
  if (opacite >= 0.999) {
    peindre(p);
    return;
  }
  const qreal ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
  // The picture is sized in device pixels and then tagged with the ratio, so `peindre` keeps its
  // logical units and stays sharp: a 400 by 225 layer at ratio 2 gets 800 by 450 pixels.
  QImage image(QSize(std::ceil(taille.width() * ratio), std::ceil(taille.height() * ratio)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  {
    // This painter lives in a scope of its own so that it has finished with the image before the
    // image is drawn.
    QPainter q(&image);
    q.setRenderHints(p.renderHints());
    peindre(q);
  }
  p.save();
  // Multiplied into the opacity already set, so nested layers combine instead of replacing one
  // another.
  p.setOpacity(p.opacity() * std::clamp(opacite, 0.0, 1.0));
  p.drawImage(QPointF(0, 0), image);
  p.restore();
}

}  // namespace

ApercuMontage::ApercuMontage(ControleurMontage& c, MoteurLecture& moteur, ImagesApercu& images, QWidget* parent,
                             Miniature miniature)
    : QWidget(parent),
      _c(c),
      _controleurVivant(&c),
      _moteur(&moteur),
      _images(&images),
      _miniature(std::move(miniature)),
      _champ(new QTextEdit(this)) {
  setObjectName(QStringLiteral("apercu"));
  setMinimumSize(64, 36);
  setMouseTracking(true);
  setTooltipDelay(this, 600);  // the handles' tooltips are the canvas's only ones
  // A click on the preview takes the focus from the text field, which closes it.
  setFocusPolicy(Qt::ClickFocus);
  _champ->setObjectName(QStringLiteral("champEdition"));
  _champ->hide();
  _champ->setFrameShape(QFrame::NoFrame);
  _champ->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _champ->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _champ->setAcceptRichText(false);
  // The filter is how the loss of focus by the field is noticed; see eventFilter.
  _champ->installEventFilter(this);
  connect(_champ, &QTextEdit::textChanged, this, [this] {
    // Filling or formatting the field also emits textChanged. Only real typing into an open edit
    // may reach the project.
    if (_remplissage || !_edition) return;
    // Copied because the calls below can lead to _fermerEdition, which resets _edition.
    const QString id = *_edition;
    if (!_montre(id)) return;
    const QString texte = _champ->toPlainText();
    _c.selectionner(id);
    // The key is the same for every keystroke in one clip, and _fermerEdition ends the run with
    // finReglage. The text is captured by value, so the change does not depend on the field.
    _c.reglerSelection(
        [texte](Element& e) {
          if (!e.texte) e.texte = styleParDefaut();
          e.texte->texte = texte;
        },
        QStringLiteral("texte-") + id);
    _placerChamp();
  });
  connect(&_c.demandeEdition, &SignalObservable::change, this, &ApercuMontage::_surDemandeEdition);
  connect(&_c, &ControleurMontage::change, this, &ApercuMontage::_suivreEdition);
  connect(&_c.tete, &SignalObservable::change, this, &ApercuMontage::_suivreEdition);
  // With a caller's own function the thumbnail cache is neither used nor listened to, so a
  // thumbnail that becomes ready later does not by itself cause a repaint.
  if (!_miniature) {
    _miniature = [](const QString& source, double temps, double duree) {
      return Miniatures::instance().a(source, temps, duree);
    };
    connect(&Miniatures::instance(), &Miniatures::revisionChangee, this, qOverload<>(&QWidget::update));
  }
  const auto repeindre = [this] { update(); };
  connect(&_c, &ControleurMontage::change, this, repeindre);
  connect(&_c.tete, &SignalObservable::change, this, repeindre);
  connect(&_c.enScrub, &SignalObservable::change, this, repeindre);
  connect(&moteur, &MoteurLecture::revisionChangee, this, repeindre);
  connect(&moteur, &MoteurLecture::imageVideo, this, repeindre);
  connect(&images, &ImagesApercu::revisionChangee, this, repeindre);
}

ApercuMontage::~ApercuMontage() {
  // The field is a child, deleted by the base destructor after this body, so it is detached first
  // and its last events no longer come through here. _fin then closes a drag still under way.
  _champ->removeEventFilter(this);
  _fin();
}

QRectF ApercuMontage::boitePour(QSize canevas, QSizeF espace) {
  // The full width is tried first, then the full height if that is too tall. A 1920x1080 canvas in
  // 800x600 gives 800x450 at (0, 75); a 1080x1920 one would need a height of 1422, so it becomes
  // 337.5x600 at (231.25, 0). A canvas without height counts as 16:9.
  const double rapport = canevas.height() > 0 ? double(canevas.width()) / canevas.height() : 16.0 / 9.0;
  double bw = espace.width();
  double bh = bw / rapport;
  if (bh > espace.height()) {
    bh = espace.height();
    bw = rapport * bh;
  }
  return {(espace.width() - bw) / 2, (espace.height() - bh) / 2, bw, bh};
}

QRectF ApercuMontage::boite() const { return boitePour(tailleCanevas(_c.projet()), QSizeF(size())); }

void ApercuMontage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  const QRectF b = boite();
  // From here on everything is in box coordinates, the same ones the mouse handlers get by
  // subtracting boite().topLeft().
  p.translate(b.topLeft());
  p.setClipRect(QRectF(QPointF(0, 0), b.size()));
  peindreScene(p, _c.tete.valeur(), b.size());
  if (_guideV) p.fillRect(QRectF(b.width() / 2 - 0.5, 0, 1, b.height()), accent());
  if (_guideH) p.fillRect(QRectF(0, b.height() / 2 - 0.5, b.width(), 1), accent());
  // Handles come last, above the picture and the guides. They belong to paintEvent and not to
  // peindreScene, so a scene painted elsewhere carries none.
  if (const Element* offert = _offert()) _peindrePoignees(p, *offert);
}

void ApercuMontage::peindreScene(QPainter& p, double t, QSizeF taille) {
  const Projet& projet = _c.projet();
  const QSize canevas = tailleCanevas(projet);
  const QRectF tout(QPointF(0, 0), taille);
  p.fillRect(tout, fond(projet));

  const Piste& principale = projet.principale();
  const auto& elements = principale.elements;
  // Clips overlap during a transition, so several can be active at once. They stay in track order,
  // which draws the incoming clip over the outgoing one.
  std::vector<int> indices;
  for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
    if (actif(*elements[i], t)) indices.push_back(i);
  }
  if (indices.empty() && auBoutDe(principale, t)) {
    indices.push_back(static_cast<int>(elements.size()) - 1);
  }
  if (!principale.masquee) {
    for (int m : indices) {
      const Element& clip = *elements[m];
      double opacite = 1;
      double decalage = 0;
      const bool croise = clip.transition == TypeTransition::enchaine || clip.transition == TypeTransition::glissement;
      // The first clip has nothing to come in from, and other transition types do not move or
      // blend the clip here; both get 0 and skip the block below.
      const double e = m >= 1 && croise ? dureeTransitionEffective(elements, m) : 0;
      if (e > 0 && t < clip.debut + e) {
        // `u` runs from 0 to 1 over the transition. For a clip starting at 10 with a transition of
        // 1, t = 10.25 gives u = 0.25: a dissolve has opacity 0.25, while a slide in an 800 wide
        // box is still 800 × 0.75³ = 337.5 to the right, slowing as it arrives.
        const double u = std::clamp((t - clip.debut) / e, 0.0, 1.0);
        if (clip.transition == TypeTransition::enchaine) opacite = u;
        else decalage = taille.width() * std::pow(1 - u, 3);
      }
      const bool plusieurs = indices.size() >= 2;
      p.save();
      p.translate(decalage, 0);
      couche(p, taille, opacite, [&](QPainter& q) {
        // When clips overlap, each layer brings its own background. Otherwise the outgoing clip
        // would remain visible in the parts of the frame the incoming one does not cover.
        if (plusieurs) q.fillRect(tout, fond(projet));
        _peindreMedia(q, clip, t, true, taille, canevas);
        const auto [noirEntree, noirSortie] = fondusNoirs(elements, m);
        // `f` is the share of the picture left by the fade: at 0.3, black is laid over it at 0.7.
        // As this happens inside the layer, the black is dissolved or slid together with its clip.
        const double f = fonduPrincipal(clip, t - clip.debut, noirEntree, noirSortie);
        if (f < 1) {
          q.save();
          q.setOpacity(q.opacity() * (1 - f));
          q.fillRect(tout, Qt::black);
          q.restore();
        }
      });
      p.restore();
    }
  }

  // Overlays are painted even when the main track is hidden, since only the block above depends on
  // that track's flag.
  for (const Element* e : _calques(t).incrustations) _peindreMedia(p, *e, t, false, taille, canevas);

  // The invitation shows only for a project with no clip at all, not for a playhead standing on an
  // empty stretch.
  if (projet.tousLesElements().empty()) {
    QFont police = p.font();
    police.setPixelSize(13);
    p.setFont(police);
    p.setPen(themeClair() ? QColor(0xFF6B6B7B) : QColor(0xFF8A8A99));
    p.drawText(tout, Qt::AlignCenter, kInviteVide);
  }
}

void ApercuMontage::_peindreMedia(QPainter& p, const Element& clip, double t, bool principale, QSizeF taille,
                                  QSize canevas) {
  const double local = t - clip.debut;
  const EtatAnimation anim = principale ? EtatAnimation{} : etatAnimation(clip, local);
  const double W = canevas.width();
  const double H = canevas.height();
  switch (clip.type) {
    case TypeElement::audio:
      return;
    case TypeElement::video:
      _peindreVideo(p, clip, local, principale, taille);
      return;
    case TypeElement::texte:
    case TypeElement::image: {
      // The text edited in place shows in its field only.
      if (clip.type == TypeElement::texte && _edition == clip.id) return;
      QImage image;
      if (clip.type == TypeElement::image) {
        if (!clip.source || !_images) return;
        // The full picture is needed for its natural size, which sets the proportions. The pixels
        // painted come from the reduced copy chosen further down.
        image = _images->de(*clip.source);
        if (image.isNull()) return;
      }
      // Drawn in canvas pixels under one uniform scale, exactly as the render paints them.
      p.save();
      // The width ratio serves both axes, because the box has the canvas's proportions: a
      // 1920x1080 canvas in a 960 wide box is scaled by 0.5 and comes out 540 high.
      p.scale(taille.width() / W, taille.width() / W);
      // Animation offsets are fractions of the canvas: a dx of 0.1 on a 1920 wide canvas moves the
      // layer by 192 canvas pixels.
      const QPointF decalage(anim.dx * W, anim.dy * H);
      if (clip.type == TypeElement::texte) {
        peindreTexte(p, clip, W, H, OptionsTexte{anim.alpha, anim.caracteres, decalage, anim.echelle});
      } else {
        // The copy is picked for the width actually painted, animation included, while
        // image.size() is still passed on so that the layout does not depend on which copy was
        // returned.
        const QImage lue = _images->reduite(*clip.source, largeurPeinte(p, clip, image.size(), W, H, anim.echelle));
        peindreImage(p, clip, lue, W, H, anim.alpha, anim.echelle, decalage, image.size());
      }
      p.restore();
      return;
    }
  }
}

void ApercuMontage::_peindreVideo(QPainter& p, const Element& clip, double local, bool principale, QSizeF taille) {
  const EtatAnimation anim = principale ? EtatAnimation{} : etatAnimation(clip, local);
  const QString cle = _moteur ? (principale ? _moteur->clePrincipal(clip) : MoteurLecture::cleIncrustation(clip))
                              : QString();
  LecteurVideo* lecteur = _moteur ? _moteur->video(cle) : nullptr;
  const QRectF rect = rectMedia(clip, taille.width(), taille.height());
  // The floor gives a clip of zero or unknown length a usable range for the clamp below.
  const double dureeSource = std::max(clip.dureeSource, 0.01);
  // Time in the clip becomes time in the source: with an entry at 2 and a speed of 2, 3 seconds
  // into the clip is source time 8, or 6 if the source lasts only 6.
  const double pos = std::clamp(clip.entree + local * clip.vitesse, 0.0, dureeSource);

  // The thumbnail, when there is one, covers the player's picture entirely.
  QImage image;
  // A thumbnail is preferred while scrubbing and is the only choice without a player. If it is not
  // ready, the player's last picture is used when there is one.
  if (clip.source && (_c.enScrub.valeur() || lecteur == nullptr)) image = _miniature(*clip.source, pos, dureeSource);
  if (image.isNull() && lecteur != nullptr) image = lecteur->image();
  // The notice is kept for a failure the engine reports. A video that is merely not ready draws
  // nothing, leaving visible what lies beneath.
  const bool echec = image.isNull() && lecteur == nullptr && _moteur && _moteur->videoEnEchec(cle);
  if (image.isNull() && !echec) return;

  const double o = std::clamp(clip.opacite * anim.alpha, 0.0, 1.0);
  const QRectF place(rect.left() + anim.dx * taille.width(), rect.top() + anim.dy * taille.height(), rect.width(),
                     rect.height());
  p.save();
  if (o < 0.999) p.setOpacity(p.opacity() * o);
  if (echec) {
    p.fillRect(place, themeClair() ? QColor(0xFFEEF0F5) : QColor(0xFF1F1F27));
    QFont police = p.font();
    police.setPixelSize(11);
    p.setFont(police);
    p.setPen(PaletteOrvane::courante().texte);
    p.drawText(place.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, kIndisponible);
    p.restore();
    return;
  }
  // Turned by quarter turns clockwise, then mirrored, into the oriented rectangle; one scaling
  // from the frame straight to the box.
  const int quarts = ((clip.quartTours % 4) + 4) % 4;
  // The painter applies these calls to the picture in reverse: it is turned first, then mirrored,
  // then moved to the centre. Swapping the rotation and the mirroring would change the result for
  // odd quarter turns with a single mirror.
  p.translate(place.center());
  p.scale(clip.miroirH ? -1 : 1, clip.miroirV ? -1 : 1);
  p.rotate(90.0 * quarts);
  // An odd quarter turn swaps the sides, so the picture is drawn swapped beforehand: for a 300x200
  // place it is drawn 200x300 and lands exactly in 300x200 once turned.
  const QSizeF cote = quarts % 2 == 1 ? QSizeF(place.height(), place.width()) : place.size();
  if (lecteur != nullptr) {
    // The player's pictures come no larger than the device pixels they cover here.
    const double s = std::sqrt(std::abs(p.deviceTransform().determinant()));
    // `s` is the number of device pixels per unit, the root of the area scale: a scale of 2 has a
    // determinant of 4. The absolute value is needed because a single mirror makes the determinant
    // negative. Sizes are rounded up so that the picture is not asked for a pixel short.
    lecteur->fixerTailleMontree(QSize(static_cast<int>(std::ceil(cote.width() * s)),
                                      static_cast<int>(std::ceil(cote.height() * s))));
  }
  p.drawImage(QRectF(QPointF(-cote.width() / 2, -cote.height() / 2), cote), image);
  p.restore();
}

// --- Canvas editing --------------------------------------------------------------------------

ApercuMontage::Calques ApercuMontage::_calques(double t) const {
  // The pointers lead into the project's own clips, so the result is for immediate use and must
  // not be kept across a change to the project.
  Calques calques;
  const Projet& projet = _c.projet();
  const auto& elements = projet.principale().elements;
  for (const auto& e : elements) {
    // The last active clip wins, so during a transition the incoming clip is the current one, and
    // the one a click selects.
    if (actif(*e, t)) calques.principal = e.get();
  }
  if (calques.principal == nullptr && auBoutDe(projet.principale(), t)) {
    calques.principal = elements.back().get();
  }
  // From the last track up, so that the first track of the list is drawn on top.
  for (auto piste = projet.pistes.rbegin(); piste != projet.pistes.rend(); ++piste) {
    // Leaving hidden tracks out here removes their clips from drawing, clicking, handles and text
    // editing alike, since all of these read this list.
    if ((*piste)->type != TypePiste::superposition || (*piste)->masquee) continue;
    for (const auto& e : (*piste)->elements) {
      if (actif(*e, t)) calques.incrustations.push_back(e.get());
    }
  }
  return calques;
}

// The result is in box coordinates with the angle in degrees. Hit testing, handles and drags all
// rely on it, so it has to match what the painting methods draw.
std::optional<BoiteEcran> ApercuMontage::boiteDe(const Element& clip) const {
  const QSize canevas = tailleCanevas(_c.projet());
  const QSizeF b = boite().size();
  switch (clip.type) {
    case TypeElement::audio:
      return std::nullopt;
    case TypeElement::texte: {
      // Text is measured in canvas pixels and then brought to the box: 480 wide on a 1920 canvas
      // becomes 240 in a 960 wide box.
      const QSizeF mesure = mesurerTexte(clip, canevas.width(), canevas.height()) * (b.width() / canevas.width());
      return BoiteEcran{{clip.cx * b.width(), clip.cy * b.height()}, clip.rotation, mesure};
    }
    case TypeElement::video: {
      const QRectF r = rectMedia(clip, b.width(), b.height());
      // The angle is 0 because a video turns only by quarter turns, which its rectangle already
      // accounts for.
      return BoiteEcran{r.center(), 0, r.size()};
    }
    case TypeElement::image: {
      QImage image;
      if (clip.source && _images) image = _images->de(*clip.source);
      // Until the picture is loaded, the rectangle is worked out from the clip alone, so the box
      // may change once the real size is known.
      const QRectF r = image.isNull() ? rectMedia(clip, b.width(), b.height())
                                      : rectMedia(clip, b.width(), b.height(), image.width(), image.height());
      return BoiteEcran{r.center(), clip.rotation, r.size()};
    }
  }
  return std::nullopt;
}

// Returns null unless the selected clip is visible at the playhead and not being edited in place,
// so handles never float over an absent clip or over the text field.
const Element* ApercuMontage::_offert() const {
  const Element* choisi = _c.elementSelectionne();
  if (choisi == nullptr || choisi->type == TypeElement::audio) return nullptr;
  if (_edition == choisi->id) return nullptr;
  const double t = _c.tete.valeur();
  if (!actif(*choisi, t)) return nullptr;
  const Calques calques = _calques(t);
  if (calques.principal == choisi) return choisi;
  for (const Element* e : calques.incrustations) {
    if (e == choisi) return choisi;
  }
  return nullptr;
}

namespace {

// `p` in the coordinates of the unturned frame of `boite`, from its top-left corner.
QPointF dansCadre(const BoiteEcran& boite, QSizeF cadre, QPointF p) {
  // The point is turned back by the frame's angle. With an angle of 90, a centre of (100, 100) and
  // a 40x20 frame, the point (100, 110) is 10 below the centre; turned back it is 10 to the right,
  // hence (30, 10) in the frame.
  const double a = -boite.angle * kPi / 180;
  const QPointF d = p - boite.centre;
  return QPointF(d.x() * std::cos(a) - d.y() * std::sin(a), d.x() * std::sin(a) + d.y() * std::cos(a)) +
         QPointF(cadre.width() / 2, cadre.height() / 2);
}

bool tourne(const Element& e) { return e.type == TypeElement::texte || e.type == TypeElement::image; }

}  // namespace

ApercuMontage::Poignee ApercuMontage::_poigneeSous(QPointF p, int* coin) const {
  const Element* clip = _offert();
  if (clip == nullptr) return Poignee::aucune;
  const auto b = boiteDe(*clip);
  if (!b) return Poignee::aucune;
  const QSizeF cadre = edition_apercu::tailleCadre(b->taille);
  const QPointF q = dansCadre(*b, cadre, p);
  // The test order sets priority: rotation, then corners, then the inside, so a corner stays
  // reachable on a tiny frame. The centre at -21 and the radius of 9 match the disc drawn by
  // _peindrePoignees; change them together.
  if (tourne(*clip) && QLineF(q, QPointF(cadre.width() / 2, -21)).length() <= 9) return Poignee::rotation;
  // The order of this array is the corner numbering that mouseMoveEvent uses to choose its cursor.
  const QPointF coins[] = {{0, 0}, {cadre.width(), 0}, {0, cadre.height()}, {cadre.width(), cadre.height()}};
  for (int i = 0; i < 4; ++i) {
    if (std::abs(q.x() - coins[i].x()) <= 7 && std::abs(q.y() - coins[i].y()) <= 7) {
      if (coin != nullptr) *coin = i;
      return Poignee::coin;
    }
  }
  if (q.x() >= 0 && q.y() >= 0 && q.x() <= cadre.width() && q.y() <= cadre.height()) return Poignee::cadre;
  return Poignee::aucune;
}

const Element* ApercuMontage::_sous(QPointF p, const std::vector<const Element*>& candidats) const {
  // Candidates are in drawing order, so walking backwards finds the topmost clip first.
  for (auto it = candidats.rbegin(); it != candidats.rend(); ++it) {
    const auto b = boiteDe(**it);
    if (b && edition_apercu::contient(*b, p)) return *it;
  }
  return nullptr;
}

void ApercuMontage::_peindrePoignees(QPainter& p, const Element& clip) {
  const auto b = boiteDe(clip);
  if (!b) return;
  const QSizeF cadre = edition_apercu::tailleCadre(b->taille);
  p.save();
  // The picture is clipped to its box, but handles must remain visible and usable when a clip
  // reaches beyond it.
  p.setClipping(false);
  p.translate(b->centre);
  p.rotate(b->angle);
  p.translate(-cadre.width() / 2, -cadre.height() / 2);
  const QRectF tout(QPointF(0, 0), cadre);
  p.setBrush(Qt::NoBrush);
  // A wide translucent dark line under a thin white one keeps the frame readable on light and dark
  // pictures.
  p.setPen(QPen(QColor(0, 0, 0, 70), 3.5));
  p.drawRect(tout);
  p.setPen(QPen(Qt::white, 1.5));
  p.drawRect(tout);
  p.setPen(QPen(accent(), 2));
  p.setBrush(Qt::white);
  for (const QPointF c : {QPointF(0, 0), QPointF(cadre.width(), 0), QPointF(0, cadre.height()),
                          QPointF(cadre.width(), cadre.height())}) {
    p.drawRoundedRect(QRectF(c - QPointF(7, 7), QSizeF(14, 14)), 3, 3);
  }
  if (tourne(clip)) {
    const QRectF rond(cadre.width() / 2 - 9, -30, 18, 18);
    p.drawEllipse(rond);
    // A turning arrow.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(accent(), 1.5));
    // Qt counts arc angles in sixteenths of a degree: three quarters of a circle,
    // counter-clockwise from the top.
    p.drawArc(rond.adjusted(4.5, 4.5, -4.5, -4.5), 90 * 16, 270 * 16);
  }
  p.restore();
}

void ApercuMontage::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  // A drag whose release never came ends here.
  _fin();
  setFocus(Qt::MouseFocusReason);
  const QPointF p = e->position() - boite().topLeft();
  const Calques calques = _calques(_c.tete.valeur());
  // Only a clip's own box takes the click: the margin around the picture deselects.
  const Element* dessus = _sous(p, calques.incrustations);
  // The main clip lies below all overlays, so it is considered only when none of them is hit.
  if (dessus == nullptr && calques.principal != nullptr) dessus = _sous(p, {calques.principal});
  // The selection's handles stand above every clip; its frame only where nothing is drawn over it.
  const Element* offert = _offert();
  const Poignee h = _poigneeSous(p);
  // The inside of the frame gives way to another clip drawn over it, so that clip can be selected.
  // Any handle other than `aucune` implies that _offert found a clip, which is why `offert` can be
  // dereferenced.
  if (h == Poignee::coin || h == Poignee::rotation || (h == Poignee::cadre && (dessus == nullptr || dessus == offert))) {
    _debut(p, *offert, h);
    return;
  }
  _c.selectionner(dessus != nullptr ? std::optional<QString>(dessus->id) : std::nullopt);
}

void ApercuMontage::mouseMoveEvent(QMouseEvent* e) {
  const QPointF p = e->position() - boite().topLeft();
  // During a drag the handle chosen at the press stays in force and the cursor is left alone, even
  // if the pointer leaves the handle.
  if (_depart) {
    _suivreGeste(p, e->modifiers().testFlag(Qt::ShiftModifier));
    return;
  }
  int coin = 0;
  switch (_poigneeSous(p, &coin)) {
    case Poignee::cadre:
      setCursor(Qt::SizeAllCursor);
      break;
    case Poignee::coin:
      setCursor(coin == 0 || coin == 3 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
      break;
    case Poignee::rotation:
      setCursor(Qt::OpenHandCursor);
      break;
    case Poignee::aucune:
      unsetCursor();
      break;
  }
}

void ApercuMontage::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) _fin();
}

void ApercuMontage::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  _fin();
  const QPointF p = e->position() - boite().topLeft();
  const Element* offert = _offert();
  // A selected text opens from its own frame even where another overlay covers it. Otherwise only
  // the topmost overlay counts, and a text beneath an image does not open.
  if (offert != nullptr && offert->type == TypeElement::texte && _poigneeSous(p) == Poignee::cadre) {
    editer(offert->id);
    return;
  }
  const Element* dessus = _sous(p, _calques(_c.tete.valeur()).incrustations);
  if (dessus != nullptr && dessus->type == TypeElement::texte) editer(dessus->id);
}

bool ApercuMontage::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* aide = static_cast<QHelpEvent*>(e);
    const Poignee h = _poigneeSous(QPointF(aide->pos()) - boite().topLeft());
    if (h == Poignee::coin) QToolTip::showText(aide->globalPos(), QStringLiteral("Redimensionner"), this);
    else if (h == Poignee::rotation) QToolTip::showText(aide->globalPos(), QStringLiteral("Tourner (Maj : par pas de 15°)"), this);
    else QToolTip::hideText();
    // Reporting the event as handled keeps the base class from showing a tooltip of its own.
    return true;
  }
  return QWidget::event(e);
}

void ApercuMontage::hideEvent(QHideEvent* e) {
  // A hidden widget may get no release and no further typing, so both the drag and the edit are
  // closed here.
  _fin();
  if (_edition) _fermerEdition();
  QWidget::hideEvent(e);
}

void ApercuMontage::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  _placerChamp();
}

void ApercuMontage::_debut(QPointF p, const Element& clip, Poignee poignee) {
  // Nothing is recorded or opened before the box is known, so a clip without one leaves no gesture
  // to close.
  const auto b = boiteDe(clip);
  if (!b) return;
  _c.selectionner(clip.id);
  _c.debutGeste();
  _geste = clip.id;
  _poignee = poignee;
  // A value in _depart is what marks a drag as running.
  _depart = p;
  _centre0 = b->centre;
  _cx0 = clip.cx;
  _cy0 = clip.cy;
  _echelle0 = clip.echelle;
  _rotation0 = clip.rotation;
  const QPointF v = p - b->centre;
  // The floor of 4 keeps the reference distance for resizing away from zero when a very small clip
  // is grabbed near its centre: 1 counts as 4.
  _distance0 = std::max(std::hypot(v.x(), v.y()), 4.0);
  // In radians, unlike the clip's rotation in degrees. As y points down, the angle grows
  // clockwise, the same way the painter turns.
  _angle0 = std::atan2(v.y(), v.x());
}

void ApercuMontage::_suivreGeste(QPointF p, bool maj) {
  if (!_depart) return;
  const QString id = _geste;
  const QSizeF b = boite().size();
  switch (_poignee) {
    case Poignee::cadre: {
      // The whole displacement since the press is applied to the starting position, so rounding or
      // snapping in one move does not build up in the next.
      const auto r = edition_apercu::deplacer(_cx0, _cy0, p - *_depart, b.width(), b.height());
      if (r.guideV != _guideV || r.guideH != _guideH) {
        _guideV = r.guideV;
        _guideH = r.guideH;
        update();
      }
      _c.pendantGeste([id, r](Projet& projet) {
        // The clip is looked up by id at each move; if it has left the project, the move changes
        // nothing.
        if (Element* e = projet.element(id)) {
          e->cx = r.cx;
          e->cy = r.cy;
        }
      });
      break;
    }
    case Poignee::coin: {
      const QPointF v = p - _centre0;
      const double echelle = edition_apercu::agrandir(_echelle0, std::hypot(v.x(), v.y()), _distance0);
      _c.pendantGeste([id, echelle](Projet& projet) {
        if (Element* e = projet.element(id)) e->echelle = echelle;
      });
      break;
    }
    case Poignee::rotation: {
      const double angle = edition_apercu::tourner(_rotation0, _angle0, p - _centre0, maj);
      _c.pendantGeste([id, angle](Projet& projet) {
        if (Element* e = projet.element(id)) e->rotation = angle;
      });
      break;
    }
    case Poignee::aucune:
      break;
  }
}

void ApercuMontage::_fin() {
  // Without a drag this does nothing, so press, release, double-click, hiding and the destructor
  // can all call it freely.
  if (!_depart) return;
  // Cleared before finGeste, so anything it sets off already finds the drag over.
  _depart.reset();
  _poignee = Poignee::aucune;
  if (_guideV || _guideH) {
    _guideV = false;
    _guideH = false;
    update();
  }
  // An open gesture would keep the next one from its undo step: it is always closed.
  if (_controleurVivant && _c.gesteOuvert()) _c.finGeste();
}

void ApercuMontage::editer(const QString& id) {
  const Element* clip = _c.projet().element(id);
  if (clip == nullptr || clip->type != TypeElement::texte || !_montre(id)) return;
  // An edit already open ends with its own undo step before this one starts.
  if (_edition) _fermerEdition();
  // The selection is set while _edition is still empty; the other way round, _suivreEdition could
  // see an edit that does not match the selection and close it at once.
  _c.selectionner(id);
  _remplissage = true;
  _champ->setPlainText(clip->texte ? clip->texte->texte : QString());
  _champ->selectAll();
  _remplissage = false;
  _edition = id;
  _placerChamp();
  update();
  // The focus is taken once the current event is over, so the click that opened the field cannot
  // take it back. The edit may have ended by then, hence the check.
  QTimer::singleShot(0, this, [this] {
    if (_edition && _champ->isVisible()) _champ->setFocus(Qt::OtherFocusReason);
  });
}

void ApercuMontage::_placerChamp() {
  const Element* clip = _edition ? _c.projet().element(*_edition) : nullptr;
  if (clip == nullptr) {
    _champ->hide();
    return;
  }
  const StyleTexte style = clip->texte.value_or(styleParDefaut());
  const QSize canevas = tailleCanevas(_c.projet());
  const QRectF b = boite();
  // The style's size is a fraction of the canvas height: 0.05 on 1920x1080 at scale 1 in a 960
  // wide box gives 27 pixels. The floor of 10 keeps the field legible for tiny text.
  const double fs = std::max(style.taille * canevas.height() * clip->echelle * b.width() / canevas.width(), 10.0);
  const double fw = std::max(0.92 * b.width(), 160.0);
  // std::clamp requires its upper bound not to be below the lower one. In a 100 wide box the field
  // is 160 wide and the bound would be -60, so it is raised to 0.
  const double gauche = std::clamp(clip->cx * b.width() - fw / 2, 0.0, std::max(b.width() - fw, 0.0));
  const double haut = std::clamp(clip->cy * b.height() - fs, 0.0, std::max(b.height() - 2 * fs, 0.0));
  QFont police = QApplication::font();
  police.setPixelSize(std::max(1, int(std::lround(fs))));
  police.setWeight(style.gras ? QFont::Bold : QFont::Normal);
  police.setItalic(style.italique);
  PolicesTexte::appliquer(police, style.police, style.texte);
  if (_champ->font() != police) _champ->setFont(police);
  const Qt::Alignment alignement = style.alignement == AlignementTexte::gauche   ? Qt::AlignLeft
                                   : style.alignement == AlignementTexte::droite ? Qt::AlignRight
                                                                                 : Qt::AlignHCenter;
  _champ->setStyleSheet(QStringLiteral("QTextEdit#champEdition { background: rgba(0, 0, 0, 153); border-radius: 6px; "
                                       "padding: 6px; color: %1; }")
                            .arg(QColor::fromRgba(static_cast<QRgb>(style.couleur)).name(QColor::HexArgb)));
  // Formatting the blocks emits textChanged, which would write to the project and come back here.
  // The former value is restored, not simply false, so a caller that is still filling the field
  // stays protected.
  const bool ancien = _remplissage;
  _remplissage = true;
  for (QTextBlock bloc = _champ->document()->begin(); bloc.isValid(); bloc = bloc.next()) {
    QTextCursor curseur(bloc);
    QTextBlockFormat format = bloc.blockFormat();
    if (format.alignment() != alignement || format.lineHeight() != 118) {
      format.setAlignment(alignement);
      format.setLineHeight(118, QTextBlockFormat::ProportionalHeight);
      curseur.setBlockFormat(format);
    }
  }
  _remplissage = ancien;
  const int lignes = std::max(1, _champ->document()->blockCount());
  // Each paragraph counts for one line at the 118 % line height set above: two paragraphs at 27
  // pixels give 2 × 27 × 1.18 + 14 = 77.72.
  const double hauteur = lignes * fs * 1.18 + 14;
  _champ->setGeometry(QRectF(b.left() + gauche, b.top() + haut, fw, hauteur).toRect());
  _champ->show();
  _champ->raise();
}

bool ApercuMontage::eventFilter(QObject* objet, QEvent* e) {
  // The event is only observed and then passed on, so the field still does its own work on losing
  // the focus.
  if (objet == _champ && e->type() == QEvent::FocusOut && _edition) _fermerEdition();
  return QWidget::eventFilter(objet, e);
}

bool ApercuMontage::_montre(const QString& id) const {
  const Calques calques = _calques(_c.tete.valeur());
  // Only overlays count, so a text on the main track is never edited in place.
  return std::any_of(calques.incrustations.begin(), calques.incrustations.end(),
                     [&id](const Element* e) { return e->id == id; });
}

void ApercuMontage::_suivreEdition() {
  if (!_edition) return;
  // Runs on every project or playhead change: the edit ends as soon as its clip is deselected,
  // hidden or no longer under the playhead, and otherwise the field follows the clip.
  if (_c.selection() != _edition || !_montre(*_edition)) {
    _fermerEdition();
    return;
  }
  _placerChamp();
}

void ApercuMontage::_fermerEdition() {
  // Reset first, because moving the focus and hiding the field below raise FocusOut, and
  // eventFilter would otherwise close the edit a second time.
  _edition.reset();
  // The keys typed next go to the editor's shortcuts, not to whichever field would inherit the focus.
  if (_champ->hasFocus() && isVisible()) setFocus(Qt::OtherFocusReason);
  _champ->hide();
  if (_controleurVivant) _c.finReglage();
  update();
}

void ApercuMontage::_surDemandeEdition() {
  const auto demande = _c.demandeEdition.valeur();
  if (!demande) return;
  // The request is consumed before it is served, so the same clip can be asked for again; a signal
  // sent by this clearing stops at the empty check above.
  _c.demandeEdition.fixer(std::nullopt);
  const QString id = *demande;
  // Opening waits until the code that made the request has returned. Visibility is checked at that
  // moment, not now.
  QTimer::singleShot(0, this, [this, id] {
    if (isVisible()) editer(id);
  });
}
