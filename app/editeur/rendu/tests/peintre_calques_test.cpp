#include <app/editeur/rendu/peintre_calques.h>

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include <app/editeur/ffmpeg/tests/media_test_support.h>

namespace {

constexpr double W = 640;
constexpr double H = 360;

Element texte(const QString& contenu, bool fond = false) {
  Element e;
  e.id = QStringLiteral("t");
  e.type = TypeElement::texte;
  StyleTexte style = styleParDefaut();
  style.texte = contenu;
  style.ombre = false;
  style.fond = fond;
  style.couleurFond = 0xFF0000FF;
  style.taille = 0.1;
  e.texte = style;
  return e;
}

QImage peint(const Element& e, OptionsTexte options = {}) {
  QImage image = canevasCalque(int(W), int(H));
  QPainter p(&image);
  peindreTexte(p, e, W, H, options);
  return image;
}

// The smallest rectangle holding every pixel that is not transparent, or holding every pixel of
// one exact colour.
QRect etendue(const QImage& image, std::optional<QRgb> couleur = std::nullopt) {
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (couleur ? pixel == *couleur : qAlpha(pixel) > 0) r |= QRect(x, y, 1, 1);
    }
  return r;
}

TEST(MesurerTexte, AnEmptyTextKeepsTheHeightOfOneLine) {
  const QSizeF vide = mesurerTexte(texte(QString()), W, H);
  const QSizeF lettre = mesurerTexte(texte(QStringLiteral("A")), W, H);
  const double s = 0.1 * H;
  EXPECT_NEAR(vide.height(), 1.18 * s + 1.2 * 0.1 * s, 1e-6);
  EXPECT_NEAR(vide.height(), lettre.height(), 1e-6);
  EXPECT_GT(vide.width(), 2 * 0.1 * s);  // the blank has a width of its own
  for (const QString& deux : {QStringLiteral("A\nB"), QStringLiteral("A\r\nB"), QStringLiteral("A\u2028B")}) {
    const QSizeF deuxLignes = mesurerTexte(texte(deux), W, H);
    EXPECT_NEAR(deuxLignes.height(), 2 * 1.18 * s + 1.2 * 0.1 * s, 1e-6) << deux.toStdString();
  }
}

TEST(MesurerTexte, MarginsFollowTheBaseSizeEvenBelowOnePixel) {
  Element petit = texte(QStringLiteral("A"));
  petit.texte->taille = 0.0001;  // S = 0.036 px, the font stays at 1 px
  const QSizeF sansFond = mesurerTexte(petit, W, H);
  EXPECT_NEAR(sansFond.height(), 1.18 + 1.2 * 0.1 * 0.036, 1e-6);
  petit.texte->fond = true;
  EXPECT_NEAR(mesurerTexte(petit, W, H).height(), 1.18 + 1.2 * 0.35 * 0.036, 1e-6);
}

TEST(MesurerTexte, LongLinesWrapWithinTheCanvas) {
  const QSizeF taille = mesurerTexte(texte(QStringLiteral("Une phrase assez longue pour ne pas tenir sur une ligne")), W, H);
  EXPECT_LE(taille.width(), 0.92 * W + 2 * 0.1 * 0.1 * H + 1e-6);
  EXPECT_GT(taille.height(), 2 * 1.18 * 0.1 * H);
}

// Half of five characters shows three: so does 0.6, and 0.4 shows two. Counting code units instead
// would cut a combined letter or an emoji in two and tell 0.5 from 0.6.
TEST(PeindreTexte, HiddenCharactersAreWholeGraphemesAndKeepTheBox) {
  const QString textes[] = {QStringLiteral("ABCDE"), QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301"),
                            QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600")};
  for (const QString& contenu : textes) {
    const Element e = texte(contenu);
    const QImage moitie = peint(e, {.caracteres = 0.5});
    EXPECT_EQ(moitie, peint(e, {.caracteres = 0.6})) << contenu.toStdString();
    EXPECT_NE(moitie, peint(e, {.caracteres = 0.4})) << contenu.toStdString();
    const QImage entier = peint(e);
    const QRect visible = etendue(moitie);
    const QRect tout = etendue(entier);
    EXPECT_EQ(visible.left(), tout.left()) << contenu.toStdString();
    EXPECT_LT(visible.right(), tout.right()) << contenu.toStdString();

    const Element avecFond = texte(contenu, true);
    EXPECT_EQ(etendue(peint(avecFond, {.caracteres = 0.5}), 0xFF0000FF), etendue(peint(avecFond), 0xFF0000FF))
        << contenu.toStdString();
  }
  EXPECT_EQ(etendue(peint(texte(QStringLiteral("ABCDE")), {.caracteres = 0})), QRect());
}

TEST(PeindreTexte, OpacityBlendsTheWholeClipOnce) {
  struct Cas {
    double opacite, alpha;
    int attendu;
  };
  const Cas cas[] = {{0.5, 1, 128}, {1, 0.5, 128}, {1.5, 1, 255}, {1, 1, 255}, {0.5, 0.5, 64}};
  for (const Cas& c : cas) {
    Element e = texte(QStringLiteral("A"), true);
    e.opacite = c.opacite;
    const QImage image = peint(e, {.alpha = c.alpha});
    const QRect boite = etendue(image);
    ASSERT_FALSE(boite.isEmpty());
    // Inside the box's margin, away from the letter.
    const QRgb pixel = image.pixel(boite.left() + 3, boite.center().y());
    EXPECT_NEAR(qAlpha(pixel), c.attendu, 2) << c.opacite << " x " << c.alpha;
  }
  Element invisible = texte(QStringLiteral("A"), true);
  invisible.opacite = 0;
  EXPECT_EQ(etendue(peint(invisible)), QRect());
  EXPECT_EQ(etendue(peint(texte(QStringLiteral("A"), true), {.echelleAnim = 0.001})), QRect());
}

// An outline under its fill: where both are, the fill's colour shows, not a blend of the two.
TEST(PeindreTexte, OutlineUnderFillAndOneShadowUnderBoth) {
  Element e = texte(QStringLiteral("I"));
  e.texte->contour = 0.2;
  e.texte->couleurContour = 0xFFFF0000;
  e.opacite = 0.5;
  const QImage image = peint(e);
  const QRect lettre = etendue(image);
  const QRgb centre = image.pixel(lettre.center());
  EXPECT_NEAR(qAlpha(centre), 128, 2);
  EXPECT_NEAR(qRed(centre), qBlue(centre), 2);  // white at half, no red mixed in

  Element ombre = texte(QStringLiteral("I"));
  ombre.texte->ombre = true;
  const QRect sansOmbre = etendue(peint(texte(QStringLiteral("I"))));
  const QRect avecOmbre = etendue(peint(ombre));
  EXPECT_GT(avecOmbre.bottom(), sansOmbre.bottom());  // lower and blurred
  // With the letters and their outline transparent only the shadow is left: drawn twice it would
  // pass its own alpha where the two overlap.
  ombre.texte->contour = 0.2;
  ombre.texte->couleur = 0x00FFFFFF;
  ombre.texte->couleurContour = 0x00FF0000;
  const QImage seule = peint(ombre);
  int plusOpaque = 0;
  for (int y = 0; y < seule.height(); ++y)
    for (int x = 0; x < seule.width(); ++x) plusOpaque = std::max(plusOpaque, qAlpha(seule.pixel(x, y)));
  EXPECT_GT(plusOpaque, 0x60);
  EXPECT_LE(plusOpaque, 0x99);
}

// An outlined text casts the shadow of its outlined letters, as wide as they are: made from the
// letters alone, the outline covered all of it.
TEST(PeindreTexte, AnOutlinedTextKeepsItsShadow) {
  const auto ombre = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        n += qAlpha(p) > 60 && qRed(p) < qAlpha(p) / 3;  // dark: neither the white letters nor the red outline
      }
    return n;
  };
  Element e = texte(QStringLiteral("HIVER"));
  e.texte->ombre = true;
  e.texte->couleurContour = 0xFFFF0000;
  const int sansContour = ombre(peint(e));
  ASSERT_GT(sansContour, 200);
  for (const double contour : {0.04, 0.1}) {
    e.texte->contour = contour;
    const QImage image = peint(e);
    EXPECT_GT(ombre(image), sansContour * 8 / 10) << contour << ": " << ombre(image) << " against " << sansContour;
    // It reaches further down than the outline does.
    EXPECT_GT(etendue(image).bottom(), etendue(peint([&] {
                                         Element sans = e;
                                         sans.texte->ombre = false;
                                         return sans;
                                       }())).bottom())
        << contour;
  }
}

TEST(PeindreImage, AQuarterTurnSwapsTheRectangleAndMirrorsFlip) {
  QImage source(200, 100, QImage::Format_ARGB32_Premultiplied);
  source.fill(Qt::red);
  QPainter(&source).fillRect(0, 0, 20, 100, Qt::blue);  // the left edge
  Element e;
  e.type = TypeElement::image;
  struct Cas {
    int quartTours;
    bool miroirH;
    QPoint rouge, vide, bleu;
  };
  // The rectangle of a turned 200x100 picture in a 400x400 canvas is 200x400 at x = 100.
  const Cas cas[] = {{1, false, {150, 200}, {50, 200}, {200, 10}},
                     {1, true, {150, 200}, {350, 200}, {200, 390}},
                     {0, false, {200, 200}, {200, 50}, {10, 200}},
                     {0, true, {200, 200}, {200, 50}, {390, 200}}};
  for (const Cas& c : cas) {
    e.quartTours = c.quartTours;
    e.miroirH = c.miroirH;
    QImage canevas = canevasCalque(400, 400);
    QPainter p(&canevas);
    peindreImage(p, e, source, 400, 400);
    p.end();
    EXPECT_EQ(canevas.pixel(c.rouge), qRgb(255, 0, 0)) << c.quartTours << c.miroirH;
    EXPECT_EQ(qAlpha(canevas.pixel(c.vide)), 0) << c.quartTours << c.miroirH;
    EXPECT_EQ(canevas.pixel(c.bleu), qRgb(0, 0, 255)) << c.quartTours << c.miroirH;
  }
}

TEST(PeindreImage, DrawnAtItsOpacity) {
  QImage source(10, 10, QImage::Format_RGB32);
  source.fill(Qt::white);
  Element e;
  e.type = TypeElement::image;
  e.opacite = 0.5;
  QImage canevas = canevasCalque(100, 100);
  QPainter p(&canevas);
  peindreImage(p, e, source, 100, 100);
  p.end();
  EXPECT_NEAR(qAlpha(canevas.pixel(50, 50)), 128, 2);
}

TEST(ChargerImage, WidePhotosComeDownToTheMaximumWidth) {
  QTemporaryDir dossier;
  struct Cas {
    int largeur, hauteur, maximum;
    QSize attendu;
  };
  const Cas cas[] = {{4000, 3000, 2048, {2048, 1536}}, {1000, 500, 2048, {1000, 500}}, {3000, 1000, 640, {640, 213}}};
  for (const Cas& c : cas) {
    QImage photo(c.largeur, c.hauteur, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    const QString chemin = dossier.filePath(QStringLiteral("%1.png").arg(c.largeur));
    ASSERT_TRUE(photo.save(chemin));
    const auto issue = attendre(chargerImage(chemin, c.maximum));
    ASSERT_TRUE(issue.valeur.has_value());
    EXPECT_EQ(issue.valeur->size(), c.attendu);
  }
  QFile abime(dossier.filePath(QStringLiteral("abime.png")));
  ASSERT_TRUE(abime.open(QIODevice::WriteOnly));
  abime.write("pas une image");
  abime.close();
  const auto illisible = attendre(chargerImage(abime.fileName(), 2048));
  EXPECT_EQ(illisible.erreur, QStringLiteral("Cette image est illisible : ") + abime.fileName());
}

TEST(RendrePng, ExactSizeOnATransparentBackground) {
  const auto issue = attendre(rendrePng(33, 17, [](QPainter& p) { p.fillRect(0, 0, 5, 5, Qt::green); }));
  ASSERT_TRUE(issue.valeur.has_value());
  const QImage image = QImage::fromData(*issue.valeur, "PNG");
  EXPECT_EQ(image.size(), QSize(33, 17));
  EXPECT_EQ(image.pixel(2, 2), qRgb(0, 255, 0));
  EXPECT_EQ(qAlpha(image.pixel(20, 10)), 0);
}

}  // namespace

namespace {

// The blur as its definition reads: each of three rounds averages every channel over 2r + 1
// samples along each row, then along each column, with whole-number division; samples past an
// edge count as transparent.
QImage flouDefini(QImage image, double sigma) {
  const int rayon = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  const int taille = 2 * rayon + 1;
  const int w = image.width();
  const int h = image.height();
  auto moyenne = [&](const QImage& source, int x, int y, int dx, int dy, int c) {
    int somme = 0;
    for (int k = -rayon; k <= rayon; ++k) {
      const int u = x + k * dx;
      const int v = y + k * dy;
      if (u < 0 || v < 0 || u >= w || v >= h) continue;
      somme += int((source.pixel(u, v) >> (8 * c)) & 0xFF);
    }
    return std::min(255, somme / taille);
  };
  for (int fois = 0; fois < 3; ++fois) {
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}}) {
      const QImage source = image.copy();
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          quint32 v = 0;
          for (int c = 0; c < 4; ++c) v |= quint32(moyenne(source, x, y, dx, dy, c)) << (8 * c);
          reinterpret_cast<quint32*>(image.scanLine(y))[x] = v;
        }
      }
    }
  }
  return image;
}

// The shadow's blur gives exactly its definition's pixels, whatever the radius against the
// picture's size.
TEST(FlouOmbre, GivesExactlyTheAverageOfItsDefinition) {
  struct Cas {
    int largeur, hauteur;
    double sigma;
  };
  for (const Cas& c : {Cas{37, 23, 0.7}, Cas{61, 40, 3.2}, Cas{9, 50, 6.5}, Cas{5, 3, 4}, Cas{1, 1, 2}}) {
    QImage image(c.largeur, c.hauteur, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t graine = 12345u + std::uint32_t(c.largeur);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        graine = graine * 1664525u + 1013904223u;
        const int a = int(graine >> 24);
        const int v = int((graine >> 8) & 0xFF) * a / 255;
        reinterpret_cast<quint32*>(image.scanLine(y))[x] = qRgba(v, v * 3 / 4, v / 2, a);
      }
    }
    const QImage attendu = flouDefini(image, c.sigma);
    flouterPremultiplie(image, c.sigma);
    EXPECT_EQ(image, attendu) << c.largeur << "x" << c.hauteur << " at " << c.sigma;
  }
}

}  // namespace

namespace {

// A shadowed text painted on a canvas `marge` pixels wider than W x H, cut back to W x H.
QImage ombree(const Element& e, double caracteres, int marge) {
  QImage image = canevasCalque(int(W) + marge, int(H));
  {
    QPainter p(&image);
    OptionsTexte options;
    options.caracteres = caracteres;
    peindreTexte(p, e, W, H, options);
  }
  return image.copy(0, 0, int(W), int(H));
}

// The shadow of the last texts is kept between frames: each text's shadow follows its words, its
// place, its size, its share of letters and its canvas, painted again or not.
TEST(OmbreTexte, SuitSonTexteDUneImageALAutre) {
  struct Variante {
    const char* texte;
    double cx, echelle, caracteres;
  };
  const std::vector<Variante> variantes = {
      {"Ombre portée", 0.5, 1, 1},     {"Ombre portée", 0.5004, 1, 1}, {"Ombre portée", 0.5, 1.2, 1},
      {"Ombre portée", 0.5, 1, 0.5},   {"Ombre posée", 0.5, 1, 1},
  };
  auto element = [](const Variante& v) {
    Element e = texte(QString::fromUtf8(v.texte));
    e.texte->ombre = true;
    e.cx = v.cx;
    e.echelle = v.echelle;
    return e;
  };
  // Each painted first on a canvas of its own width, so that none can reuse another's shadow.
  std::vector<QImage> seules;
  for (std::size_t i = 0; i < variantes.size(); ++i)
    seules.push_back(ombree(element(variantes[i]), variantes[i].caracteres, 1 + int(i)));
  for (int tour = 0; tour < 2; ++tour) {
    for (std::size_t i = 0; i < variantes.size(); ++i) {
      EXPECT_EQ(ombree(element(variantes[i]), variantes[i].caracteres, 0), seules[i])
          << variantes[i].texte << " at " << variantes[i].cx << ", scale " << variantes[i].echelle << ", letters "
          << variantes[i].caracteres << ", round " << tour;
    }
  }
}

}  // namespace
