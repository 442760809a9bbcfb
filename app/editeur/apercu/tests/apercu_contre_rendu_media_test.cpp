// The live preview and the export of the same project show the same picture.

#include <app/editeur/apercu/apercu_montage.h>
#include "apercu_reel.h"

#include <app/editeur/lecture/conversion_trames.h>
#include <app/editeur/modele/edition.h>
#include <app/editeur/lecture/tests/faux_lecteurs.h>
#include <app/editeur/ffmpeg/tests/media_test_support.h>
#include <app/editeur/rendu/peintre_calques.h>
#include <app/editeur/rendu/rendu_montage.h>

#include <QCoreApplication>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <iostream>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Mean absolute difference per channel (0..255) over the same part of two pictures.
double ecartMoyen(const QImage& a, const QImage& b, QRect partie = {0, 0, 320, 180}) {
  const QImage x = a.copy(partie).convertToFormat(QImage::Format_RGB32);
  const QImage y = b.copy(partie).convertToFormat(QImage::Format_RGB32);
  double somme = 0;
  for (int j = 0; j < x.height(); ++j) {
    for (int i = 0; i < x.width(); ++i) {
      const QRgb p = x.pixel(i, j);
      const QRgb q = y.pixel(i, j);
      somme += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  }
  return somme / (3.0 * x.width() * x.height());
}

// Both sides decode H.264 4:2:0 and the export encodes it once more; on these still, sharp-edged
// pictures that loss stays a few levels on average (under 4 here), where a misplaced layer, a fade at
// the wrong weight or a scaled clip costs tens, and a missing text some 16 over its box.
constexpr double kEcartAdmis = 6;

// The project exported at its own size.
void exporter(const Projet& projet, const QString& rendu) {
  TacheFfmpeg tache;
  const auto issue = attendre(rendreMontage(projet.copie(), OptionsExport{rendu, ResolutionExport::originale, 30, QualiteExport::standard},
                                            {}, tache),
                              std::chrono::minutes(3));
  ASSERT_TRUE(issue.valeur) << (issue.erreur ? issue.erreur->toStdString() : std::string("cancelled"));
}

TEST(ApercuContreRendu, LApercuMontreCeQueLExportEcrit) {
  QTemporaryDir dossier;
  const auto clip = [&](const QString& nom, const QString& source) {
    const QString sortie = dossier.filePath(nom);
    const bool fait = ffmpegReel({"-f", "lavfi", "-i", source + QStringLiteral("=s=320x180:r=30:d=3"), "-c:v", "libx264",
                                  "-pix_fmt", "yuv420p", "-g", "30", sortie});
    return fait ? sortie : QString();
  };
  const QString barres = clip("barres.mp4", "smptebars");
  const QString rgb = clip("rgb.mp4", "rgbtestsrc");
  ASSERT_FALSE(barres.isEmpty());
  ASSERT_FALSE(rgb.isEmpty());

  Element a = video("a", barres, 3);
  a.dureeSource = 3;
  Element b = video("b", rgb, 3);
  b.dureeSource = 3;
  b.transition = TypeTransition::enchaine;
  b.dureeTransition = 1;
  Projet projet = projetAvec({a, b});
  Element texte;
  texte.id = "t";
  texte.type = TypeElement::texte;
  texte.duree = 1.5;
  StyleTexte style = styleParDefaut();
  style.texte = QStringLiteral("Bonjour");
  texte.texte = style;
  ajouterPiste(projet, TypePiste::superposition).elements.push_back(std::make_unique<Element>(texte));
  ranger(projet);

  const QString rendu = dossier.filePath("rendu.mp4");
  ASSERT_NO_FATAL_FAILURE(exporter(projet, rendu));
  Apercu ecran(std::move(projet));
  auto& [c, moteur, images, vue] = ecran;

  struct Cas {
    double t;
    const char* ou;
  };
  for (const Cas& cas : {Cas{1.0, "first clip under the text"}, Cas{2.5, "half-way through the cross-fade"},
                         Cas{4.0, "second clip alone"}}) {
    c->deplacerTete(cas.t);
    // The players of the clips on screen at t, their picture decoded there.
    const auto pret = [&](const QString& chemin, double debut) {
      LecteurVideo* l = moteur.video(QStringLiteral("p:") + chemin);
      return l != nullptr && !l->image().isNull() && std::abs(l->position() - (cas.t - debut)) < 0.1;
    };
    ASSERT_TRUE(attendreQue([&] { return (cas.t >= 3 || pret(barres, 0)) && (cas.t < 2 || pret(rgb, 2)); },
                            std::chrono::seconds(10)))
        << cas.ou;
    QTest::qWait(200);
    const QImage apercu = vue.grab().toImage().scaled(320, 180);

    const QString cadre = dossier.filePath(QStringLiteral("cadre-%1.png").arg(cas.t));
    ASSERT_TRUE(ffmpegReel({"-ss", QString::number(cas.t), "-i", rendu, "-frames:v", "1", cadre})) << cas.ou;
    const QImage exporte(cadre);
    ASSERT_EQ(exporte.size(), QSize(320, 180)) << cas.ou;
    apercu.save(dossier.filePath(QStringLiteral("apercu-%1.png").arg(cas.t)));
    const double ecart = ecartMoyen(apercu, exporte);
    std::cout << cas.ou << ": mean difference " << ecart << "\n";
    EXPECT_LT(ecart, kEcartAdmis) << cas.ou;
    // The centred text is a small share of the frame: its own box is measured apart.
    const double ecartTexte = ecartMoyen(apercu, exporte, {110, 75, 100, 30});
    std::cout << cas.ou << ": mean difference around the text " << ecartTexte << "\n";
    EXPECT_LT(ecartTexte, kEcartAdmis) << cas.ou;
  }
  if (::testing::Test::HasFailure()) dossier.setAutoRemove(false);
}

// Pure colours through the preview's players and through the export: the same within 4 levels, for
// a source tagged BT.709 and for untagged ones, which FFmpeg reads as BT.601 whatever their size
// where the players would guess BT.709 from HD up.
TEST(ApercuContreRendu, LesCouleursPuresSontCellesDeLExportPourChaqueMatrice) {
  QTemporaryDir dossier;
  struct Source {
    const char* nom;
    QSize taille;
    bool etiquetee;
    CouleursSource lues;
  };
  const Source sources[] = {
      {"tagged BT.709", {1280, 720}, true, {AVCOL_SPC_BT709, false}},
      {"untagged SD", {640, 360}, false, {AVCOL_SPC_UNSPECIFIED, false}},
      {"untagged HD", {1280, 720}, false, {AVCOL_SPC_UNSPECIFIED, false}},
  };
  const char* couleurs[] = {"red", "green", "blue"};
  std::vector<Element> clips;
  for (const Source& source : sources) {
    const QString chemin = dossier.filePath(QString::fromLatin1(source.nom).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                            QStringLiteral(".mp4"));
    ASSERT_TRUE(fabriquerCouleursPures(chemin, source.taille, source.etiquetee)) << source.nom;
    EXPECT_EQ(lireCouleursSource(chemin), source.lues) << source.nom;
    Element e = video(QStringLiteral("c%1").arg(clips.size()), chemin, 3);
    e.dureeSource = 3;
    e.largeurSource = source.taille.width();
    e.hauteurSource = source.taille.height();
    clips.push_back(e);
  }
  Projet projet = projetAvec(clips);
  ranger(projet);

  const QString rendu = dossier.filePath("rendu.mp4");
  ASSERT_NO_FATAL_FAILURE(exporter(projet, rendu));
  Apercu ecran(std::move(projet));
  auto& [c, moteur, images, vue] = ecran;
  for (int k = 0; k < 3; ++k) {
    const Element& clip = *c->projet().principale().elements[std::size_t(k)];
    for (int j = 0; j < 3; ++j) {
      const double t = clip.debut + j + 0.5;
      const std::string ou = std::string(sources[k].nom) + ", " + couleurs[j];
      c->deplacerTete(t);
      // The player has shown this second's picture once its colour leads: a seek may still be on
      // its way when the player already tells the new place.
      const auto dominante = [](QRgb p) {
        const int m = std::max({qRed(p), qGreen(p), qBlue(p)});
        return m == qRed(p) ? 0 : (m == qGreen(p) ? 1 : 2);
      };
      ASSERT_TRUE(attendreQue([&] {
        LecteurVideo* l = moteur.video(QStringLiteral("p:") + *clip.source);
        if (l == nullptr) return false;
        const QImage image = l->image();
        return !image.isNull() && dominante(image.pixel(image.width() / 2, image.height() / 2)) == j;
      }, std::chrono::seconds(10))) << ou;
      QTest::qWait(100);
      const QRgb apercu = vue.grab().toImage().pixel(160, 90);
      const QString cadre = dossier.filePath(QStringLiteral("couleur-%1-%2.png").arg(k).arg(j));
      ASSERT_TRUE(ffmpegReel({"-ss", QString::number(t), "-i", rendu, "-frames:v", "1", cadre})) << ou;
      const QImage exporte(cadre);
      ASSERT_FALSE(exporte.isNull()) << ou;
      const QRgb attendu = exporte.pixel(exporte.width() / 2, exporte.height() / 2);
      std::cout << ou << ": preview " << qRed(apercu) << "," << qGreen(apercu) << "," << qBlue(apercu) << ", export "
                << qRed(attendu) << "," << qGreen(attendu) << "," << qBlue(attendu) << "\n";
      EXPECT_LE(std::abs(qRed(apercu) - qRed(attendu)), 4) << ou;
      EXPECT_LE(std::abs(qGreen(apercu) - qGreen(attendu)), 4) << ou;
      EXPECT_LE(std::abs(qBlue(apercu) - qBlue(attendu)), 4) << ou;
    }
  }
}

}  // namespace
