#include <app/editeur/lecture/synchro_lecture.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct CasSonSeul {
  const char* nom;
  std::optional<double> son;
  double tete;
  std::optional<double> tour;
  bool loin;
};

class SonSeul : public ::testing::TestWithParam<CasSonSeul> {};

// A sound alone is placed again only past the drift, counted round its file when it loops: a
// looped sound heard at its file's start while the playhead's place lies at its end is in step.
TEST_P(SonSeul, EstReplaceAuDelaDeLaDeriveSeulement) {
  const CasSonSeul& c = GetParam();
  EXPECT_EQ(SynchroLecture::sonLoinDeLaTete(c.son, c.tete, c.tour), c.loin) << c.nom;
}

INSTANTIATE_TEST_SUITE_P(
    Synchro, SonSeul,
    ::testing::Values(CasSonSeul{"nothing heard yet", std::nullopt, 3, std::nullopt, false},
                      CasSonSeul{"within the drift", 3.3, 3, std::nullopt, false},
                      CasSonSeul{"past the drift", 3.5, 3, std::nullopt, true},
                      CasSonSeul{"round a loop", 0.1, 9.9, 10.0, false},
                      CasSonSeul{"a loop away and past the drift", 5.0, 9.9, 10.0, true}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Synchro, UnSonSuitSonImageAQuaranteMillisecondesPres) {
  EXPECT_FALSE(SynchroLecture::sonLoinDeLImage(std::nullopt, 2));
  EXPECT_FALSE(SynchroLecture::sonLoinDeLImage(2.039, 2));
  EXPECT_TRUE(SynchroLecture::sonLoinDeLImage(2.041, 2));
  EXPECT_TRUE(SynchroLecture::sonLoinDeLImage(1.959, 2));
}

}  // namespace

// The players' starts share one poll: a wait ends once its condition holds, in the order they were
// made; a follow-up that cancels a later wait, or ends its owner, keeps it from running.
TEST(Synchro, LesAttentesPartagentUnSondageEtSAnnulentEnRoute) {
  SynchroLecture synchro;
  QObject premier;
  auto second = std::make_unique<QObject>();
  QObject troisieme;
  bool pret = false;
  std::vector<int> faites;
  quint64 annulee = 0;
  synchro.attendre(&premier, [&] { return pret; }, [&] {
    faites.push_back(1);
    synchro.annuler(annulee);
    second.reset();
  });
  synchro.attendre(second.get(), [&] { return pret; }, [&] { faites.push_back(2); });
  annulee = synchro.attendre(&troisieme, [&] { return pret; }, [&] { faites.push_back(3); });
  const quint64 derniere = synchro.attendre(&troisieme, [&] { return pret; }, [&] { faites.push_back(4); });
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  EXPECT_TRUE(faites.empty()) << "nothing before its condition holds";
  EXPECT_TRUE(synchro.enAttente(derniere));
  pret = true;
  t.restart();
  while (synchro.enAttente(derniere) && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  EXPECT_EQ(faites, (std::vector<int>{1, 4}));
}
