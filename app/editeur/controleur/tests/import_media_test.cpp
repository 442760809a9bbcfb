#include <gtest/gtest.h>

#include <QFile>

#include "controleur_test_support.h"
#include <orvane_capture/native/export/tests/export_media_fixture.h>
#include <app/editeur/ffmpeg/miniatures.h>
#include <app/editeur/ffmpeg/ondes.h>

using namespace std::chrono_literals;

namespace {

// Takes written by the recorder's own writer, imported as a user would.
class ImportDePrises : public orvane::export_test::ExportMediaTest {
 protected:
  QString chemin(const std::string& nom) const { return QString::fromStdString(In(nom)); }
  void ecrire(const std::string& nom, const QByteArray& contenu) const {
    QFile fichier(chemin(nom));
    ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
    fichier.write(contenu);
  }

  DisqueFactice disque;
};

TEST_F(ImportDePrises, ATakeBecomesAClipOfItsLengthWithThumbnailsAndAWaveform) {
  const QString prise = QString::fromStdString(MakeWriterTake("prise.mp4", 320, 240, 30, 3.0));
  ecrire("prise.orvane.json", "{}");
  ecrire("illisible.mp4", QByteArray(4096, 'x'));
  auto c = controleurSur(disque, Projet(QStringLiteral("m")), 5s);

  // The unreadable file does not make the call fail: it is named in the message while the take
  // beside it is still laid on the main track.
  ASSERT_FALSE(attendre(c->importerEtPoser({prise, chemin("illisible.mp4")})).erreur);
  EXPECT_EQ(c->messageUtilisateur.valeur(), QStringLiteral("Format non pris en charge : illisible.mp4"));
  EXPECT_EQ(c->projet().medias, QStringList{prise});
  const auto& principale = c->projet().principale().elements;
  ASSERT_EQ(principale.size(), 1u);
  const Element clip = *principale.front();
  EXPECT_EQ(clip.type, TypeElement::video);
  EXPECT_EQ(clip.nom, QStringLiteral("prise.mp4"));
  // As long as the file's own report says: a few hundredths over the 3 s written.
  EXPECT_NEAR(clip.duree, 3.0, 0.1);
  EXPECT_DOUBLE_EQ(clip.dureeSource, clip.duree);
  EXPECT_TRUE(clip.sourceAAudio);
  EXPECT_EQ(clip.largeurSource, 320);
  EXPECT_EQ(clip.hauteurSource, 240);
  EXPECT_NEAR(clip.cadenceSource, 30, 0.01);
  EXPECT_EQ(clip.metadonnees, chemin("prise.orvane.json"));

  // What the timeline paints of it.
  QImage miniature;
  // The request returns a null image until the thumbnail is ready, so it is repeated for up to 60
  // s. The last image received is kept for the height check.
  ASSERT_TRUE(attendreQue([&] { return !(miniature = Miniatures::instance().a(prise, 1.5, clip.duree)).isNull(); },
                          60s));
  EXPECT_EQ(miniature.height(), Miniatures::kHauteur);
  std::optional<QByteArray> onde;
  ASSERT_TRUE(attendreQue([&] { return (onde = Ondes::instance().de(prise)).has_value(); }, 60s));
  // About 50 peaks per second: 3 s give 150, and the margin of 3 covers the few hundredths by
  // which the file exceeds 3 s.
  EXPECT_NEAR(onde->size(), 150, 3);
  EXPECT_TRUE(std::any_of(onde->cbegin(), onde->cend(), [](char pic) { return pic != 0; }));
}

TEST_F(ImportDePrises, FilesThatCannotBeReadSaySo) {
  ecrire("illisible.mp4", QByteArray(4096, 'x'));
  auto c = controleurSur(disque, Projet(QStringLiteral("m")), 5s);
  struct Cas {
    QString chemin;
    QString message;
  };
  for (const Cas& cas : {Cas{chemin("illisible.mp4"), QStringLiteral("Ce fichier ne contient rien d'utilisable.")},
                         Cas{chemin("absente.mp4"), QStringLiteral("Fichier introuvable : ") + chemin("absente.mp4")}}) {
    SCOPED_TRACE(cas.chemin.toStdString());
    // Cleared before each case, so that a message left by the previous one cannot satisfy the
    // check.
    c->messageUtilisateur.fixer(std::nullopt);
    // Even the missing file ends without an error for the caller: ajouterMedia turns the failure
    // into a message.
    ASSERT_FALSE(attendre(c->ajouterMedia(cas.chemin)).erreur);
    EXPECT_EQ(c->messageUtilisateur.valeur(), cas.message);
  }
  EXPECT_TRUE(c->projet().tousLesElements().empty());
  EXPECT_FALSE(c->historique().peutAnnuler());
}

}  // namespace
