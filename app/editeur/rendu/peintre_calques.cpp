#include "peintre_calques.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFont>
#include <QFuture>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include <app/editeur/ffmpeg/erreur_montage.h>
#include <app/editeur/modele/geometrie.h>
#include <app/apparence/polices_texte.h>
#include <app/editeur/ffmpeg/image_droite.h>

namespace {

constexpr int kPointsParMetre96 = 3780;  // 96 dpi
constexpr double kHauteurLigne = 1.18;
const QColor kOmbre = QColor::fromRgba(0x99000000);

QColor couleur(std::int64_t argb) { return QColor::fromRgba(quint32(argb)); }

// The device text is laid out for: the same for the preview and the render, so both break lines
// at the same places.
QPaintDevice* appareilMise() {
  static QImage appareil = canevasCalque(1, 1);
  return &appareil;
}

// Runs `travail` on the shared pool and resumes the caller with its answer.
template <typename T>
QCoro::Task<T> surUnFil(std::function<T()> travail) {
  auto promesse = std::make_shared<QPromise<std::optional<T>>>();
  QFuture<std::optional<T>> futur = promesse->future();
  QThreadPool::globalInstance()->start([promesse, travail = std::move(travail)] {
    promesse->start();
    try {
      promesse->addResult(std::optional<T>(travail()));
    } catch (...) {
      promesse->addResult(std::optional<T>());
    }
    promesse->finish();
  });
  std::optional<T> resultat = co_await futur;
  if (!resultat) throw ErreurMontage(QStringLiteral("Le calque n'a pas pu être préparé."));
  co_return std::move(*resultat);
}

struct Mesures {
  double s;  // base size
  double f;  // font size, at least 1
  double p;  // margin
};

Mesures mesures(const StyleTexte& style, const Element& e, double hauteur) {
  const double s = style.taille * hauteur * e.echelle;
  return {s, std::max(1.0, s), s * (style.fond ? 0.35 : 0.1)};
}

// A text laid out for painting: its lines placed from (0, 0), each 1.18 font sizes high.
class Mise {
 public:
  // `teinte` paints the letters in another colour than the style's (a shadow), also inside a `trait`.
  Mise(const StyleTexte& style, double largeur, double f, double caracteres, std::optional<QPen> trait,
       std::optional<QColor> teinte = std::nullopt) {
    QString texte = style.texte.isEmpty() ? QStringLiteral(" ") : style.texte;
    // A typed line break ends a line; the layout breaks only at the line separator.
    texte.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout = std::make_unique<QTextLayout>(texte, policeCalque(style, f), appareilMise());

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::LeftToRight);
    _layout->setTextOption(option);

    QList<QTextLayout::FormatRange> formats;
    QTextLayout::FormatRange tout{0, int(texte.size()), {}};
    if (trait) {
      tout.format.setTextOutline(*trait);
      tout.format.setForeground(teinte.value_or(Qt::transparent));
    } else {
      tout.format.setForeground(teinte.value_or(couleur(style.couleur)));
    }
    formats << tout;
    if (caracteres < 1) {
      // The hidden letters keep their place, so the box does not change while letters appear.
      const int debutCache = positionGraphemes(texte, caracteres);
      if (debutCache < texte.size()) {
        QTextLayout::FormatRange cache{debutCache, int(texte.size()) - debutCache, {}};
        cache.format.setForeground(Qt::transparent);
        if (trait) cache.format.setTextOutline(QPen(Qt::NoPen));
        formats << cache;
      }
    }
    _layout->setFormats(formats);

    _layout->beginLayout();
    std::vector<QTextLine> lignes;
    while (true) {
      QTextLine ligne = _layout->createLine();
      if (!ligne.isValid()) break;
      ligne.setLineWidth(0.92 * largeur);
      lignes.push_back(ligne);
      _largeur = std::max(_largeur, ligne.naturalTextWidth());
    }
    _layout->endLayout();
    const double pas = kHauteurLigne * f;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
      QTextLine& ligne = lignes[i];
      const double hauteurPolice = ligne.ascent() + ligne.descent();
      // The extra height is shared above and below in the font's own proportion.
      const double ligneDeBase = hauteurPolice > 0 ? ligne.ascent() * pas / hauteurPolice : ligne.ascent();
      double x = 0;
      if (style.alignement == AlignementTexte::centre) x = (_largeur - ligne.naturalTextWidth()) / 2;
      if (style.alignement == AlignementTexte::droite) x = _largeur - ligne.naturalTextWidth();
      ligne.setPosition(QPointF(x, double(i) * pas + ligneDeBase - ligne.ascent()));
    }
    _hauteur = double(lignes.size()) * pas;
  }

  double largeur() const { return _largeur; }
  double hauteur() const { return _hauteur; }
  void peindre(QPainter& p, QPointF coin) { _layout->draw(&p, coin); }

  // The UTF-16 position after the first ceil(n × share) user-perceived characters.
  static int positionGraphemes(const QString& texte, double part) {
    std::vector<int> fins;
    QTextBoundaryFinder limites(QTextBoundaryFinder::Grapheme, texte);
    for (qsizetype p = limites.toNextBoundary(); p >= 0; p = limites.toNextBoundary()) fins.push_back(int(p));
    const int n = int(fins.size());
    const int k = std::clamp(int(std::ceil(n * std::clamp(part, 0.0, 1.0) - 1e-9)), 0, n);
    return k == 0 ? 0 : fins[std::size_t(k) - 1];
  }

 private:
  std::unique_ptr<QTextLayout> _layout;
  double _largeur = 0;
  double _hauteur = 0;
};

}  // namespace

// Each pass averages the 2r + 1 samples around each one, those past the picture's edges counting
// as transparent. The sums of a pass are kept in integers and divided exactly: a sum s over n
// samples is a multiple of 1/n away from a whole quotient, so s * (1/n) + 0.5/n in float never
// crosses one. The columns are summed a row at a time, all at once, so that both passes read
// memory in order and their loops vectorise.
void flouterPremultiplie(QImage& image, double sigma) {
  if (sigma < 0.5 || image.isNull()) return;
  const int rayon = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  const int taille = 2 * rayon + 1;
  const float inverse = 1.0f / float(taille);
  const float demi = 0.5f / float(taille);
  const int w = image.width();
  const int h = image.height();
  const qsizetype parLigne = image.bytesPerLine();
  uchar* octets = image.bits();
  auto quotient = [inverse, demi](int somme) {
    return uchar(std::min(255, int(float(somme) * inverse + demi)));
  };

  std::vector<int> sommes(std::size_t(4 * std::max(w, 1)));
  std::vector<uchar> ligne(std::size_t(4 * std::max(w, h)));
  std::vector<uchar> avant(std::size_t(4 * qsizetype(w) * h));
  for (int fois = 0; fois < 3; ++fois) {
    // Along each row.
    for (int y = 0; y < h; ++y) {
      uchar* rang = octets + qsizetype(y) * parLigne;
      std::memcpy(ligne.data(), rang, std::size_t(4 * w));
      int somme[4] = {0, 0, 0, 0};
      for (int i = 0; i <= rayon && i < w; ++i)
        for (int c = 0; c < 4; ++c) somme[c] += ligne[std::size_t(4 * i + c)];
      for (int i = 0; i < w; ++i) {
        for (int c = 0; c < 4; ++c) rang[4 * i + c] = quotient(somme[c]);
        const int sort = i - rayon;
        const int entre = i + rayon + 1;
        if (sort >= 0)
          for (int c = 0; c < 4; ++c) somme[c] -= ligne[std::size_t(4 * sort + c)];
        if (entre < w)
          for (int c = 0; c < 4; ++c) somme[c] += ligne[std::size_t(4 * entre + c)];
      }
    }
    // Along each column, every column at once.
    const std::size_t n = std::size_t(4 * w);
    for (int y = 0; y < h; ++y) std::memcpy(avant.data() + std::size_t(y) * n, octets + qsizetype(y) * parLigne, n);
    std::fill(sommes.begin(), sommes.end(), 0);
    int* const s = sommes.data();
    for (int y = 0; y <= rayon && y < h; ++y) {
      const uchar* source = avant.data() + std::size_t(y) * n;
      for (std::size_t k = 0; k < n; ++k) s[k] += source[k];
    }
    for (int y = 0; y < h; ++y) {
      uchar* rang = octets + qsizetype(y) * parLigne;
      for (std::size_t k = 0; k < n; ++k) rang[k] = quotient(s[k]);
      const int sort = y - rayon;
      const int entre = y + rayon + 1;
      if (sort >= 0) {
        const uchar* source = avant.data() + std::size_t(sort) * n;
        for (std::size_t k = 0; k < n; ++k) s[k] -= source[k];
      }
      if (entre < h) {
        const uchar* source = avant.data() + std::size_t(entre) * n;
        for (std::size_t k = 0; k < n; ++k) s[k] += source[k];
      }
    }
  }
}

namespace {

// A picture in the canvas's own pixels and where it lies on the device.
struct Couche {
  QImage image;
  QPoint coin;
};

// Draws into a picture of the canvas's own pixels what `dessiner` paints under the canvas's
// current transform within `zone` (local coordinates), blurred by `flou`; none when it lies off
// the device.
std::optional<Couche> preparerCouche(QPainter& canevas, const QRectF& zone, const std::function<void(QPainter&)>& dessiner,
                                     double flou) {
  const QTransform transformation = canevas.worldTransform();
  QRect pixels = transformation.mapRect(zone).toAlignedRect();
  if (canevas.device()) pixels &= QRect(0, 0, canevas.device()->width(), canevas.device()->height());
  if (flou > 0) pixels.adjust(-int(std::ceil(3 * flou)), -int(std::ceil(3 * flou)), int(std::ceil(3 * flou)),
                              int(std::ceil(3 * flou)));
  if (pixels.isEmpty()) return std::nullopt;
  QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(kPointsParMetre96);
  image.setDotsPerMeterY(kPointsParMetre96);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.setTransform(transformation * QTransform::fromTranslate(-pixels.x(), -pixels.y()));
    p.setClipRect(zone);
    dessiner(p);
  }
  flouterPremultiplie(image, flou);
  return Couche{std::move(image), pixels.topLeft()};
}

// Lays the picture on the canvas at `opacite`: its content blends as one, an outline never shows
// through its fill.
void poserCouche(QPainter& canevas, const Couche& couche, double opacite) {
  canevas.save();
  canevas.resetTransform();
  canevas.setOpacity(canevas.opacity() * opacite);
  canevas.drawImage(couche.coin, couche.image);
  canevas.restore();
}

void calque(QPainter& canevas, const QRectF& zone, double opacite, const std::function<void(QPainter&)>& dessiner) {
  if (const auto couche = preparerCouche(canevas, zone, dessiner, 0)) poserCouche(canevas, *couche, opacite);
}

// The blurred shadows of the last texts painted. A text that neither changes nor moves on the
// device casts the same shadow on every frame, and its blur is most of what its painting costs.
class OmbresRecentes {
 public:
  struct Cle {
    StyleTexte style;
    double largeur, hauteur, echelle, caracteres;
    QTransform transformation;
    QSize appareil;
    bool operator==(const Cle&) const = default;
  };

  std::optional<Couche> trouver(const Cle& cle) {
    const std::lock_guard verrou(_garde);
    for (auto it = _ombres.begin(); it != _ombres.end(); ++it) {
      if (!(it->first == cle)) continue;
      std::rotate(_ombres.begin(), it, it + 1);
      return _ombres.front().second;
    }
    return std::nullopt;
  }
  void garder(Cle cle, Couche couche) {
    const std::lock_guard verrou(_garde);
    _ombres.insert(_ombres.begin(), {std::move(cle), std::move(couche)});
    if (_ombres.size() > kNombre) _ombres.pop_back();
  }

 private:
  static constexpr std::size_t kNombre = 16;
  std::mutex _garde;
  std::vector<std::pair<Cle, Couche>> _ombres;
};

OmbresRecentes& ombresRecentes() {
  static OmbresRecentes ombres;
  return ombres;
}

// The canvas transform's scale, for sizes given in canvas pixels such as a blur.
double echelleDe(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

void dessinerTexte(QPainter& p, const StyleTexte& style, const Element& e, double largeur, double hauteur,
                   double caracteres) {
  const Mesures m = mesures(style, e, hauteur);
  Mise remplissage(style, largeur, m.f, caracteres, std::nullopt);
  const double w = remplissage.largeur();
  const double h = remplissage.hauteur();
  const QSizeF boite(w + 2 * m.p, h + 1.2 * m.p);
  const QPointF coin(-w / 2, -h / 2);
  if (style.fond) {
    p.setPen(Qt::NoPen);
    p.setBrush(couleur(style.couleurFond));
    p.drawRoundedRect(QRectF(QPointF(-boite.width() / 2, -boite.height() / 2), boite), 0.3 * m.s, 0.3 * m.s);
  }
  const auto trait = [&](QColor c) {
    QPen t(c, style.contour * m.s * 2);
    t.setJoinStyle(Qt::RoundJoin);
    t.setCapStyle(Qt::RoundCap);
    return t;
  };
  const bool contour = style.contour > 0;
  if (style.ombre) {
    // One shadow, under the outline when there is one: the visible letters with their outline,
    // blurred, a little lower. Drawn opaque and laid at the shadow's alpha, so that the outline over
    // the letters does not darken it twice.
    const QPaintDevice* appareil = p.device();
    OmbresRecentes::Cle cle{style,           largeur, hauteur, e.echelle, caracteres, p.worldTransform(),
                            appareil ? QSize(appareil->width(), appareil->height()) : QSize()};
    std::optional<Couche> couche = ombresRecentes().trouver(cle);
    if (!couche) {
      const std::optional<QPen> traitOmbre = contour ? std::optional<QPen>(trait(Qt::black)) : std::nullopt;
      Mise ombre(style, largeur, m.f, caracteres, traitOmbre, QColor(Qt::black));
      const double sigma = (0.12 * m.f * 0.57735 + 0.5) * echelleDe(p.worldTransform());
      const QPointF decalage = coin + QPointF(0, 0.05 * m.f);
      const QRectF zone(decalage, QSizeF(std::max(w, 1.0), std::max(h, 1.0)));
      couche = preparerCouche(p, zone.adjusted(-m.f, -m.f, m.f, m.f),
                              [&ombre, decalage](QPainter& q) { ombre.peindre(q, decalage); }, sigma);
      if (couche) ombresRecentes().garder(std::move(cle), *couche);
    }
    if (couche) poserCouche(p, *couche, kOmbre.alphaF());
  }
  if (contour) {
    Mise dessous(style, largeur, m.f, caracteres, trait(couleur(style.couleurContour)));
    dessous.peindre(p, coin);
  }
  remplissage.peindre(p, coin);
}

}  // namespace

QFont policeCalque(const StyleTexte& style, double pixels) {
  QFont police = QGuiApplication::font();
  police.setPointSizeF(pixels * 72.0 / 96.0);
  police.setWeight(style.gras ? QFont::Bold : QFont::Normal);
  police.setItalic(style.italique);
  police.setHintingPreference(QFont::PreferNoHinting);
  PolicesTexte::appliquer(police, style.police, style.texte);
  return police;
}

StyleTexte styleParDefaut() {
  StyleTexte style;
  style.texte = QStringLiteral("Votre texte");
  style.police = QString();
  style.taille = 0.07;
  style.couleur = 0xFFFFFFFF;
  style.gras = true;
  style.italique = false;
  style.alignement = AlignementTexte::centre;
  style.contour = 0;
  style.couleurContour = 0xFF000000;
  style.ombre = true;
  style.fond = false;
  style.couleurFond = 0xCC000000;
  return style;
}

QImage canevasCalque(int largeur, int hauteur) {
  QImage image(std::max(1, largeur), std::max(1, hauteur), QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(kPointsParMetre96);
  image.setDotsPerMeterY(kPointsParMetre96);
  image.fill(Qt::transparent);
  return image;
}

QSizeF mesurerTexte(const Element& element, double largeur, double hauteur) {
  const StyleTexte style = element.texte.value_or(styleParDefaut());
  const Mesures m = mesures(style, element, hauteur);
  Mise mise(style, largeur, m.f, 1, std::nullopt);
  return {mise.largeur() + 2 * m.p, mise.hauteur() + 1.2 * m.p};
}

void peindreTexte(QPainter& canevas, const Element& element, double largeur, double hauteur,
                  const OptionsTexte& options) {
  const double opacite = std::clamp(element.opacite * options.alpha, 0.0, 1.0);
  if (opacite <= 0 || options.echelleAnim <= 0.001) return;
  const StyleTexte style = element.texte.value_or(styleParDefaut());
  const QPointF decalage = options.decalage.value_or(QPointF());

  canevas.save();
  canevas.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  canevas.translate(element.cx * largeur + decalage.x(), element.cy * hauteur + decalage.y());
  canevas.rotate(element.rotation);
  if (options.echelleAnim != 1) canevas.scale(options.echelleAnim, options.echelleAnim);
  auto dessiner = [&](QPainter& p) { dessinerTexte(p, style, element, largeur, hauteur, options.caracteres); };
  if (opacite < 1) {
    const QSizeF boite = mesurerTexte(element, largeur, hauteur);
    calque(canevas, QRectF(-boite.width(), -boite.height(), 2 * boite.width(), 2 * boite.height()), opacite, dessiner);
  } else {
    dessiner(canevas);
  }
  canevas.restore();
}

double largeurPeinte(const QPainter& canevas, const Element& element, QSize image, double largeur, double hauteur,
                     double echelleAnim) {
  const QRectF r = rectMedia(element, largeur, hauteur, image.width(), image.height());
  const double propre = element.quartTours % 2 == 1 ? r.height() : r.width();
  const double ratio = canevas.device() != nullptr ? canevas.device()->devicePixelRatioF() : 1.0;
  return propre * std::abs(echelleAnim) * echelleDe(canevas.worldTransform()) * ratio;
}

void peindreImage(QPainter& canevas, const Element& element, const QImage& image, double largeur, double hauteur,
                  double alpha, double echelleAnim, std::optional<QPointF> decalage, QSize proportions) {
  const double opacite = std::clamp(element.opacite * alpha, 0.0, 1.0);
  if (opacite <= 0 || echelleAnim <= 0.001 || image.isNull()) return;
  const QSize forme = proportions.isEmpty() ? image.size() : proportions;
  const QRectF r = rectMedia(element, largeur, hauteur, forme.width(), forme.height());
  const QPointF centre = r.center() + decalage.value_or(QPointF());
  canevas.save();
  canevas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  canevas.translate(centre);
  canevas.rotate(element.rotation + 90.0 * element.quartTours);
  canevas.scale(echelleAnim * (element.miroirH ? -1 : 1), echelleAnim * (element.miroirV ? -1 : 1));
  const bool couche = element.quartTours % 2 == 1;
  const double w = couche ? r.height() : r.width();
  const double h = couche ? r.width() : r.height();
  canevas.setOpacity(canevas.opacity() * opacite);
  canevas.drawImage(QRectF(-w / 2, -h / 2, w, h), image);
  canevas.restore();
}

QCoro::Task<QImage> chargerImage(QString chemin, int largeurMax) {
  // Named before the await: g++ 12 destroys a temporary of a co_await expression twice.
  std::function<std::optional<QImage>()> decoder = [chemin, largeurMax]() -> std::optional<QImage> {
    QImage lue = lireImageDroite(chemin, [largeurMax](QSize taille) -> std::optional<QSize> {
      if (taille.width() <= largeurMax || largeurMax <= 0 || taille.height() <= 0) return std::nullopt;
      return QSize(largeurMax, std::max(1, int(std::lround(double(taille.height()) * largeurMax / taille.width()))));
    });
    if (lue.isNull()) return std::nullopt;
    return lue;
  };
  std::optional<QImage> image = co_await surUnFil(std::move(decoder));
  if (!image) throw ErreurMontage(QStringLiteral("Cette image est illisible : ") + chemin);
  co_return std::move(*image);
}

QImage rendreImage(int largeur, int hauteur, const std::function<void(QPainter&)>& peindre) {
  QImage image = canevasCalque(largeur, hauteur);
  QPainter p(&image);
  peindre(p);
  return image;
}

QCoro::Task<QByteArray> encoderPng(QImage image) {
  std::function<QByteArray()> encoder = [image = std::move(image)]() {
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    if (!image.save(&tampon, "PNG")) throw ErreurMontage(QString());
    return octets;
  };
  co_return co_await surUnFil(std::move(encoder));
}

QCoro::Task<QByteArray> rendrePng(int largeur, int hauteur, std::function<void(QPainter&)> peindre) {
  QImage image = rendreImage(largeur, hauteur, peindre);
  co_return co_await encoderPng(std::move(image));
}
