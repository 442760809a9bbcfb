#include <app/editeur/lecture/prechauffage_lecteurs.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using prechauffage_lecteurs::TravailDAvance;

// Work that checks its stop between steps ends at the next one, and the end waits for it.
TEST(TravailDAvance, UnTravailQuiVerifieSonArretEstAttenduJusquASaFin) {
  auto fini = std::make_shared<std::atomic<bool>>(false);
  auto commence = std::make_shared<std::promise<void>>();
  auto debut = commence->get_future();
  {
    TravailDAvance travail(
        [fini, commence](const std::atomic<bool>& arreter) {
          commence->set_value();
          while (!arreter) std::this_thread::sleep_for(1ms);
          std::this_thread::sleep_for(20ms);  // the step under way when asked
          *fini = true;
        },
        10s);
    debut.wait();
  }
  EXPECT_TRUE(*fini);
}

// Work stuck where it cannot check (a first scan of the plugins) is left to the process's end: the
// end does not wait for it, and the work later finishes on what it shares.
TEST(TravailDAvance, UnTravailBloqueNeRetientPasLaFin) {
  auto libere = std::make_shared<std::promise<void>>();
  auto bloque = std::make_shared<std::shared_future<void>>(libere->get_future().share());
  auto termine = std::make_shared<std::promise<bool>>();
  auto resultat = termine->get_future();
  auto commence = std::make_shared<std::promise<void>>();
  auto debut = commence->get_future();
  const auto avant = std::chrono::steady_clock::now();
  {
    TravailDAvance travail(
        [bloque, termine, commence](const std::atomic<bool>& arreter) {
          commence->set_value();
          bloque->wait();
          termine->set_value(arreter.load());
        },
        50ms);
    debut.wait();
  }
  // Only the delay was waited, never the work: it is still blocked here.
  EXPECT_LT(std::chrono::steady_clock::now() - avant, 10s);
  EXPECT_EQ(resultat.wait_for(0s), std::future_status::timeout);
  libere->set_value();
  ASSERT_EQ(resultat.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(resultat.get()) << "the stop it was asked stays readable after its owner is gone";
}

}  // namespace
