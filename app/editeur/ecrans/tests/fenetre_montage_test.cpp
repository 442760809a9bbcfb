/*
 * Checks how agrandirFenetre and restaurerFenetre pair up around a fake window. The boolean
 * answered by the first is handed to the second, which toggles back only if the window is also
 * still maximised. Every call to fenetre() builds a new FenetreMontage, but its callbacks work on
 * the same FausseFenetre, so state and toggle count carry over between the two steps.
 * QCoro::waitFor keeps the event loop running, which lets the delayed answer arrive.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <stdexcept>

#include <app/editeur/ecrans/fenetre_montage.h>

namespace {

// A main window whose window manager answers a maximise after `retard` ms.
struct FausseFenetre {
  bool maximisee = false;
  int bascules = 0;
  int retard = 0;
  bool echoue = false;
  bool sansGestionnaire = false;  // the state never follows
  QElapsedTimer depuisBascule;

  // The callbacks capture this, so the fake must outlive the FenetreMontage it hands out.
  FenetreMontage fenetre(std::chrono::milliseconds attente = std::chrono::milliseconds(1000)) {
    FenetreMontage f;
    f.estMaximisee = [this]() -> QCoro::Task<bool> {
      if (echoue) throw std::runtime_error("canal fermé");
      co_return maximisee;
    };
    f.basculer = [this]() -> QCoro::Task<bool> {
      if (echoue) throw std::runtime_error("canal fermé");
      ++bascules;
      const bool voulue = !maximisee;
      // Maximising alone can lag or get no answer; restoring takes effect at once.
      if (voulue && (retard > 0 || sansGestionnaire)) {
        if (!sansGestionnaire) QTimer::singleShot(retard, [this] { maximisee = true; });
      } else {
        maximisee = voulue;
      }
      depuisBascule.start();
      // Answers the state asked for, which maximisee may not have reached yet.
      co_return voulue;
    };
    f.attente = attente;
    return f;
  }
};

TEST(FenetreMontage, MaximiseEtRestaure) {
  const struct {
    const char* cas;
    bool avant;
    bool echoue;
    bool restaureeParLUtilisateur;
    bool agrandie;
    int bascules;
    bool apres;
  } cas[] = {
      {"déjà maximisée : rien ne change", true, false, false, false, 0, true},
      {"maximisée pour l'éditeur, puis restaurée", false, false, false, true, 2, false},
      {"restaurée à la main entre-temps : rien", false, false, true, true, 1, false},
      {"le canal échoue : rien", false, true, false, false, 0, false},
  };
  for (const auto& c : cas) {
    FausseFenetre f;
    f.maximisee = c.avant;
    f.echoue = c.echoue;
    const bool agrandie = QCoro::waitFor(agrandirFenetre(f.fenetre()));
    EXPECT_EQ(agrandie, c.agrandie) << c.cas;
    // Plays the user restoring the window by hand: a second toggle would maximise it again, so the
    // count must stay at 1.
    if (c.restaureeParLUtilisateur) f.maximisee = false;
    QCoro::waitFor(restaurerFenetre(f.fenetre(), agrandie));
    EXPECT_EQ(f.bascules, c.bascules) << c.cas;
    EXPECT_EQ(f.maximisee, c.apres) << c.cas;
  }
}

TEST(FenetreMontage, AttendLaReponseDuGestionnaireDeFenetres) {
  FausseFenetre f;
  f.retard = 150;
  const bool agrandie = QCoro::waitFor(agrandirFenetre(f.fenetre()));
  EXPECT_TRUE(agrandie);
  // The editor is built once the window is maximised.
  EXPECT_TRUE(f.maximisee);
  QCoro::waitFor(restaurerFenetre(f.fenetre(), agrandie));
  EXPECT_FALSE(f.maximisee);
}

TEST(FenetreMontage, SansReponseLAttenteEstBornee) {
  FausseFenetre f;
  f.sansGestionnaire = true;
  const bool agrandie = QCoro::waitFor(agrandirFenetre(f.fenetre(std::chrono::milliseconds(200))));
  EXPECT_TRUE(agrandie);
  EXPECT_FALSE(f.maximisee);
  // A window that never got maximised is not toggled back.
  QCoro::waitFor(restaurerFenetre(f.fenetre(), agrandie));
  EXPECT_EQ(f.bascules, 1);
}

}  // namespace
