#include <app/editeur/lecture/synchro_lecture.h>

#include <optional>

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
