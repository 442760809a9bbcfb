/*
 * Draws the ruler, the playhead and the contents of one clip box, and builds the texts and tile
 * geometry they need. The ruler and playhead share one mapping, x = t × zoom − defilement, while
 * peindreClip works in box coordinates, where x = 0 is source-side pixel `cache` of the clip. For
 * a clip, media come first, then fade ramps, volume line and label, so each layer stays readable
 * over the one before. Thumbnails and peaks arrive through the MediasTimeline callbacks. The only
 * state kept between calls is the label font and the cache of laid-out labels.
 */
#include "peintres_timeline.h"

#include <app/editeur/modele/formats.h>
#include "mesures_timeline.h"
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/editeur/ffmpeg/ondes.h>
#include <app/apparence/polices.h>
#include <app/apparence/theme_orvane.h>

#include <QCache>
#include <QFontMetricsF>
#include <QStaticText>
#include <QLineF>
#include <QPainter>
#include <QPolygonF>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <memory>

// Both lists are aggregate initialisers, so they must follow the member order of CouleursTimeline.
// The theme is read at each call, so a kept copy goes stale when the theme changes.
CouleursTimeline CouleursTimeline::courantes() {
  const PaletteOrvane& palette = PaletteOrvane::courante();
  if (themeClair())
    return {QColor(0xE9, 0xEB, 0xF0), QColor(0xF6, 0xF7, 0xF9), QColor(0x6B, 0x72, 0x80), QColor(0xDC, 0xE1, 0xEA),
            QColor(0xE3, 0xE6, 0xEC), QColor(0xC8, 0xCD, 0xD6), palette.texte, QColor(0x6B, 0x72, 0x80),
            palette.accent, QColor(0xFF, 0x8A, 0x00), QColor(0, 0, 0, 90)};
  // The last colour is fully transparent here, which makes peindreTete skip the dark edge around
  // the playhead.
  return {QColor(0x14, 0x16, 0x1B), QColor(0x1C, 0x1F, 0x26), QColor(0x8B, 0x92, 0xA0), QColor(0x22, 0x26, 0x30),
          QColor(0x1B, 0x1E, 0x25), QColor(0x2E, 0x33, 0x3D), palette.texte, QColor(0x8B, 0x92, 0xA0),
          palette.accent, QColor(0xFF, 0x8A, 0x00), QColor(0, 0, 0, 0)};
}

// The lambdas capture nothing and look the caches up at each call, so the returned struct can be
// copied freely.
MediasTimeline MediasTimeline::caches() {
  return {[](const QString& source, double temps, double duree, bool estImage) {
            return Miniatures::instance().a(source, temps, duree, estImage);
          },
          [](const QString& source) { return Ondes::instance().de(source); },
          [](QObject* contexte, std::function<void()> rappel) {
            // Passing `contexte` to connect ties the connection to that object: Qt drops it when
            // the object dies, so `rappel` cannot run on a destroyed widget through it.
            QObject::connect(&Miniatures::instance(), &Miniatures::revisionChangee, contexte, [rappel] { rappel(); });
            QObject::connect(&Ondes::instance(), &Ondes::revisionChangee, contexte, [rappel] { rappel(); });
          }};
}

void peindreRegle(QPainter& p, QSizeF taille, double zoom, double defilement, const CouleursTimeline& couleurs) {
  const double w = taille.width();
  const double h = taille.height();
  p.fillRect(QRectF(QPointF(0, 0), taille), couleurs.fondRegle);
  const double pas = pasRegle(zoom);
  // Five ticks per labelled step: if pas is 2 s at zoom 60, a tick falls every 0.4 s, or 24 px.
  const double mineur = pas / 5;
  p.setPen(QPen(couleurs.graduation, 1));
  p.setFont(Polices::texte(9.5));
  // Rounding down starts at the tick on or just before the left edge, so a label that begins
  // slightly outside the view is still drawn.
  const auto premier = static_cast<std::int64_t>(std::floor(defilement / zoom / mineur));
  // A counter bounded by the width: a time counter would stall at huge scrolls.
  const auto nombre = static_cast<std::int64_t>(std::ceil(w / (mineur * zoom))) + 2;
  QVarLengthArray<QLineF, 256> traits;
  for (std::int64_t i = 0; i < nombre; ++i) {
    const std::int64_t k = premier + i;
    const double d = double(k) * mineur;
    const double x = d * zoom - defilement;
    if (x >= w) break;
    const double rapport = d / pas;
    // k × mineur / pas is rarely an exact integer in floating point, hence the tolerance.
    const bool majeur = std::abs(rapport - std::round(rapport)) < 1e-6;
    traits.append(QLineF(x, h, x, h - (majeur ? 9 : 4)));
    if (majeur) p.drawText(QPointF(x + 3, 2 + 9.5), formatTemps(d, pas < 1));
  }
  p.drawLines(traits.data(), int(traits.size()));
  p.drawLine(QLineF(0, h - 0.5, w, h - 0.5));
}

void peindreTete(QPainter& p, QSizeF taille, double tete, double zoom, double defilement,
                 std::optional<double> guide, const CouleursTimeline& couleurs) {
  const double h = taille.height();
  // The guide is drawn before the early return below, so it shows even when the playhead is out of
  // view.
  if (guide) {
    const double xg = *guide * zoom - defilement;
    p.setPen(QPen(couleurs.guide, 1));
    p.drawLine(QLineF(xg, 0, xg, h));
  }
  const double x = tete * zoom - defilement;
  // The handle reaches 6 px to each side of x, so 10 px of slack keeps a half-visible handle on
  // screen.
  if (x < -10 || x > taille.width() + 10) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF poignee[] = {{x - 6, 0}, {x + 6, 0}, {x + 6, 8}, {x, 14}, {x - 6, 8}};
  if (couleurs.contourTete.alpha() > 0) {
    // On the light rows a white playhead needs a dark edge to be seen.
    p.setPen(QPen(couleurs.contourTete, 3.5));
    p.drawLine(QLineF(x, 6, x, h));
    p.setPen(QPen(couleurs.contourTete, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(poignee, 5);
  }
  p.setPen(QPen(Qt::white, 1.5));
  p.drawLine(QLineF(x, 6, x, h));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(poignee, 5);
  p.restore();
}

// A muted clip still counts: its waveform, volume line and "muet" label depend on this answer. A
// video whose sound was detached does not.
bool aDuSon(const Element& element) {
  return element.type == TypeElement::audio ||
         (element.type == TypeElement::video && element.sourceAAudio && !element.audioDetache);
}

QString texteVitesse(double vitesse) {
  const bool entier = vitesse == std::floor(vitesse);
  return decimalVirgule(vitesse, entier ? 0 : 2) + QStringLiteral("×");
}

QString libelleClip(const Element& element) {
  static const QString separateur = QStringLiteral("  ·  ");
  QString texte;
  if (element.type == TypeElement::texte) {
    texte = QStringLiteral("T  ");
    if (element.texte) {
      QString contenu = element.texte->texte;
      // The pair \r\n must go first, or it would leave two spaces instead of one.
      contenu.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
      texte += contenu;
    }
  } else {
    texte = element.nom;
  }
  if (std::abs(element.vitesse - 1) > 0.001) texte += separateur + texteVitesse(element.vitesse);
  if (aDuSon(element)) {
    // Muting hides the volume figure. Differences of up to half a percent are ignored; a volume of
    // 0.8 gives "80 %".
    if (element.muet)
      texte += separateur + QStringLiteral("muet");
    else if (std::abs(element.volume - 1) > 0.005)
      texte += separateur + QString::number(std::llround(element.volume * 100)) + QStringLiteral(" %");
  }
  if (element.type == TypeElement::video && element.transition != TypeTransition::aucune)
    texte += separateur + etiquette(element.transition).toLower();
  return texte;
}

double largeurTuile(const Element& element, double hauteurBande) {
  double rapport = 16.0 / 9.0;
  if (element.largeurSource >= 1 && element.hauteurSource >= 1) {
    const QSize orientee = element.tailleOrientee();
    rapport = double(orientee.width()) / orientee.height();
  }
  return std::max(20.0, rapport * hauteurBande);
}

double tempsTuile(const Element& element, std::int64_t n, double largeur, double zoom) {
  // Samples the middle of the tile. With entree 10, n = 0, largeur 80, zoom 40 and vitesse 2, half
  // a tile is 1 s of timeline and 2 s of source, so the result is 12 s.
  const double t = element.entree + (double(n) + 0.5) * largeur / zoom * element.vitesse;
  // The 0.01 floor keeps the upper bound above the lower one, which std::clamp requires, when the
  // source duration is zero.
  return std::clamp(t, 0.0, std::max(element.dureeSource, 0.01));
}

namespace {

const QFont& policeLibelle() {
  static const QFont police = Polices::texte(10.5, QFont::DemiBold);
  return police;
}

// Labels laid out once per text and width: shaping a line of text costs more than the rest of a
// clip box.
const QStaticText& libellePrepare(const QString& texte, double place) {
  // Each entry has the default cost of 1, so at most 4000 labels are kept and the least recently
  // used go first.
  static QCache<QString, QStaticText> prepares(4000);
  // The width is cut to whole pixels so that tiny zoom changes reuse a label. The separator keeps
  // a text that starts with digits from blending into the width.
  const QString cle = QString::number(int(place)) + u'\x1f' + texte;
  if (QStaticText* trouve = prepares.object(cle)) return *trouve;
  const QString coupe = QFontMetricsF(policeLibelle()).elidedText(texte, Qt::ElideRight, place);
  auto prepare = std::make_unique<QStaticText>(coupe);
  // Automatic detection could read a clip name containing tags as rich text.
  prepare->setTextFormat(Qt::PlainText);
  prepare->prepare(QTransform(), policeLibelle());
  QStaticText* garde = prepare.release();
  // The cache now owns the object and may delete it on a later insertion, so a caller must use the
  // returned reference before asking for another label.
  prepares.insert(cle, garde);
  return *garde;
}

void peindreOnde(QPainter& p, const QRectF& r, const Element& element, double zoom, double cache,
                 const MediasTimeline& medias) {
  // The darker band is painted before the peaks are looked up, so it stands in for the waveform
  // until they are ready.
  p.fillRect(r, QColor(0, 0, 0, 51));
  if (!element.source || !medias.onde) return;
  const std::optional<QByteArray> pics = medias.onde(*element.source);
  if (!pics || pics->isEmpty()) return;
  p.setPen(QPen(QColor(255, 255, 255, element.muet ? 61 : 191), 1));
  const double c = r.center().y();
  // A peak of 255 at volume 1 fills 90 % of the height. At the 1.5 cap it reaches 135 % and relies
  // on the caller's clipping.
  const double gain = std::clamp(element.volume, 0.0, 1.5) * r.height() * 0.9 / 255;
  const auto nombre = pics->size();
  const auto* octets = reinterpret_cast<const unsigned char*>(pics->constData());
  const bool boucle = element.boucle && element.dureeSource > 0;
  QVarLengthArray<QLineF, 1024> barres;
  const int largeur = int(std::ceil(r.width()));
  // Bars one pixel wide every two pixels leave a gap between them.
  for (int x = 0; x < largeur; x += 2) {
    double t = element.entree + (x + cache) / zoom * element.vitesse;
    // A looping clip wraps back into the source; otherwise times past the last peak draw nothing.
    if (boucle) {
      t = std::fmod(t, element.dureeSource);
      if (t < 0) t += element.dureeSource;
    }
    // The peaks hold one byte per 1/50 s of source: t = 2.35 s reads index 117.
    const double indice = std::floor(t * 50);
    // Written as a negation so that NaN is rejected too, before the conversion to an integer
    // index.
    if (!(indice >= 0) || indice >= double(nombre)) continue;
    // Silence still gives a bar one pixel high, which forms a thin centre line.
    const double g = std::max(1.0, octets[static_cast<qsizetype>(indice)] * gain);
    barres.append(QLineF(r.left() + x, c - g / 2, r.left() + x, c + g / 2));
  }
  p.drawLines(barres.data(), int(barres.size()));
}

void peindreMiniatures(QPainter& p, double largeurZone, double bande, const Element& element, double zoom,
                       double cache, const MediasTimeline& medias) {
  if (!medias.miniature) return;
  const double b = largeurTuile(element, bande);
  const double dureeSource = std::max(element.dureeSource, 0.01);
  // Tiles are counted from the clip's start, not from the visible edge, so scrolling moves them
  // without changing their times. With b = 80 and cache = 200, the first is tile 2 at x = −40.
  const auto premiere = static_cast<std::int64_t>(std::floor(cache / b));
  const auto nombre = static_cast<std::int64_t>(std::ceil(largeurZone / b)) + 2;
  for (std::int64_t i = 0; i < nombre; ++i) {
    const std::int64_t n = premiere + i;
    const double x = double(n) * b - cache;
    if (x >= largeurZone) break;
    // `source` is dereferenced unchecked: peindreClip calls this only when it is set.
    const QImage image = medias.miniature(*element.source, tempsTuile(element, n, b, zoom), dureeSource,
                                          element.type == TypeElement::image);
    if (image.isNull() || image.width() < 1 || image.height() < 1) continue;
    // Covers the tile: the image's middle part of the tile's shape.
    const double f = std::max(b / image.width(), bande / image.height());
    // For a 160 × 90 image in a 50 × 50 tile, f is 0.556, so the part taken is 90 × 90 starting at
    // x = 35.
    const QRectF source((image.width() - b / f) / 2, (image.height() - bande / f) / 2, b / f, bande / f);
    p.drawImage(QRectF(x, 0, b, bande), image, source);
  }
}

}  // namespace

// Expects a painter already moved to the box's corner and clipped to it, since tiles, ramps and
// tall waveform bars can run past `taille`.
void peindreClip(QPainter& p, QSizeF taille, const Element& element, double zoom, double cache,
                 const MediasTimeline& medias) {
  const double w = taille.width();
  const double h = taille.height();
  const bool son = aDuSon(element);
  if (element.source && (element.type == TypeElement::video || element.type == TypeElement::image)) {
    // With sound, thumbnails take the top 72 % and the waveform the rest: 36 and 14 px for a
    // height of 50.
    const double bande = son ? 0.72 * h : h;
    peindreMiniatures(p, w, bande, element, zoom, cache, medias);
    if (bande < h) peindreOnde(p, QRectF(0, bande, w, h - bande), element, zoom, cache, medias);
  } else if (element.source && element.type == TypeElement::audio) {
    peindreOnde(p, QRectF(0, 0, w, h), element, zoom, cache, medias);
  }

  p.save();
  // Ramps without antialiasing: see the clip boxes' fill.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 85));
  if (element.fonduEntree > 0) {
    // The ramp starts at the clip's true start, −cache, so its slope does not change while
    // scrolling. A 2 s fade at zoom 60 with cache 30 runs from −30 to 90; once e is negative it
    // has left the view.
    const double e = element.fonduEntree * zoom - cache;
    if (e > 0) {
      const QPointF rampe[] = {{-cache, 0}, {e, 0}, {-cache, h}};
      p.drawPolygon(rampe, 3);
    }
  }
  if (element.fonduSortie > 0) {
    // This is the clip's true end, which may lie beyond w when the box is cut on the right.
    const double r = element.duree * zoom - cache;
    const QPointF rampe[] = {{r, 0}, {r - element.fonduSortie * zoom, 0}, {r, h}};
    p.drawPolygon(rampe, 3);
  }
  if (son && h > 12) {
    // Volume 0 to 2 maps linearly from h − 2 up to 4. For h = 50, volume 0 or mute gives y = 48,
    // volume 1 gives 26 and volume 2 gives 4.
    const double v = element.muet ? 0 : std::clamp(element.volume, 0.0, 2.0);
    const double y = h - 2 - (h - 6) * v / 2;
    p.setPen(QPen(QColor(255, 214, 0, 230), 1.5));
    p.drawLine(QLineF(0, y, w, y));
  }
  p.restore();

  // Ten pixels on the left, where the text starts, and six on the right.
  const double place = std::max(0.0, w - 16);
  // Narrower than a letter and its ellipsis, a label shows nothing worth its cost.
  if (place < 14) return;
  const QStaticText& libelle = libellePrepare(libelleClip(element), place);
  const QPointF origine(10, 3);
  // Must be the font the label was prepared with, or QStaticText lays the text out again.
  p.setFont(policeLibelle());
  // A dark copy slightly offset keeps the white text legible over bright thumbnails.
  p.setPen(QColor(0, 0, 0, 170));
  p.drawStaticText(origine + QPointF(0.8, 1), libelle);
  p.setPen(Qt::white);
  p.drawStaticText(origine, libelle);
}
