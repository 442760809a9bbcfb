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
#include <memory>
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

// A triple box blur of a premultiplied picture, close to a Gaussian of this deviation.
void flouter(QImage& image, double sigma) {
  if (sigma < 0.5 || image.isNull()) return;
  const int rayon = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  const int w = image.width();
  const int h = image.height();
  std::vector<quint32> ligne(std::size_t(std::max(w, h)));
  auto passe = [rayon](quint32* debut, int n, int pas, std::vector<quint32>& tampon) {
    for (int i = 0; i < n; ++i) tampon[std::size_t(i)] = debut[qsizetype(i) * pas];
    int somme[4] = {0, 0, 0, 0};
    auto ajouter = [&somme](quint32 v, int signe) {
      for (int c = 0; c < 4; ++c) somme[c] += signe * int((v >> (8 * c)) & 0xFF);
    };
    for (int i = -rayon; i <= rayon; ++i)
      if (i >= 0 && i < n) ajouter(tampon[std::size_t(i)], 1);
    const int taille = 2 * rayon + 1;
    for (int i = 0; i < n; ++i) {
      quint32 v = 0;
      for (int c = 0; c < 4; ++c) v |= quint32(std::min(255, somme[c] / taille)) << (8 * c);
      debut[qsizetype(i) * pas] = v;
      const int sort = i - rayon;
      const int entre = i + rayon + 1;
      if (sort >= 0) ajouter(tampon[std::size_t(sort)], -1);
      if (entre < n) ajouter(tampon[std::size_t(entre)], 1);
    }
  };
  auto* pixels = reinterpret_cast<quint32*>(image.bits());
  const int parLigne = int(image.bytesPerLine() / 4);
  for (int fois = 0; fois < 3; ++fois) {
    for (int y = 0; y < h; ++y) passe(pixels + qsizetype(y) * parLigne, w, 1, ligne);
    for (int x = 0; x < w; ++x) passe(pixels + x, h, parLigne, ligne);
  }
}

// Draws into a picture of the canvas's own pixels what `dessiner` paints under the canvas's
// current transform within `zone` (local coordinates), then lays it on the canvas at `opacite`:
// the content blends as one, an outline never shows through its fill.
void calque(QPainter& canevas, const QRectF& zone, double opacite, const std::function<void(QPainter&)>& dessiner,
            double flou = 0) {
  const QTransform transformation = canevas.worldTransform();
  QRect pixels = transformation.mapRect(zone).toAlignedRect();
  if (canevas.device()) pixels &= QRect(0, 0, canevas.device()->width(), canevas.device()->height());
  if (flou > 0) pixels.adjust(-int(std::ceil(3 * flou)), -int(std::ceil(3 * flou)), int(std::ceil(3 * flou)),
                              int(std::ceil(3 * flou)));
  if (pixels.isEmpty()) return;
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
  flouter(image, flou);
  canevas.save();
  canevas.resetTransform();
  canevas.setOpacity(canevas.opacity() * opacite);
  canevas.drawImage(pixels.topLeft(), image);
  canevas.restore();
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
    const std::optional<QPen> traitOmbre = contour ? std::optional<QPen>(trait(Qt::black)) : std::nullopt;
    Mise ombre(style, largeur, m.f, caracteres, traitOmbre, QColor(Qt::black));
    const double sigma = (0.12 * m.f * 0.57735 + 0.5) * echelleDe(p.worldTransform());
    const QPointF decalage = coin + QPointF(0, 0.05 * m.f);
    const QRectF zone(decalage, QSizeF(std::max(w, 1.0), std::max(h, 1.0)));
    calque(p, zone.adjusted(-m.f, -m.f, m.f, m.f), kOmbre.alphaF(),
           [&ombre, decalage](QPainter& q) { ombre.peindre(q, decalage); }, sigma);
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

void peindreImage(QPainter& canevas, const Element& element, const QImage& image, double largeur, double hauteur,
                  double alpha, double echelleAnim, std::optional<QPointF> decalage) {
  const double opacite = std::clamp(element.opacite * alpha, 0.0, 1.0);
  if (opacite <= 0 || echelleAnim <= 0.001 || image.isNull()) return;
  const QRectF r = rectMedia(element, largeur, hauteur, image.width(), image.height());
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
