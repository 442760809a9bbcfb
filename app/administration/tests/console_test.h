#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include <app/comptes/compte_pieces.h>
#include <app/navigation/navigateur.h>
#include <app/services/tests/service_local.h>
#include <app/services/session_orvane.h>
#include <app/test_support/ui_test_support.h>

// tools/orvane-service, a session signed in on it (an administrator unless asked otherwise), and a
// window with a navigator over an empty root page to push the console's pages on.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.demarre()) << "tools/orvane-service did not start"; }

  // Creates the account (password "motdepasse1") and signs the session in with it.
  void seConnecter(const QString& email = QStringLiteral("ana@orvane.test"), bool admin = true) {
    using namespace std::chrono_literals;
    session = std::make_unique<SessionOrvane>(dependancesDeTest(service.adresse(), dossier.filePath(QStringLiteral("prefs.ini")),
                                                                QStringLiteral("poste-admin"), kDelaisRepondus));
    resoudre(session->demarrer());
    creer(email, QStringLiteral("Ana"), QStringLiteral("Diaz"), admin);
    resoudre(session->connexion(email, QStringLiteral("motdepasse1")));
    ASSERT_TRUE(session->connecte());
  }

  void creer(const QString& email, const QString& prenom, const QString& nom, bool admin = false) {
    service.creerCompte({{QStringLiteral("email"), email},
                         {QStringLiteral("mot_de_passe"), QStringLiteral("motdepasse1")},
                         {QStringLiteral("prenom"), prenom},
                         {QStringLiteral("nom"), nom},
                         {QStringLiteral("telephone"), QStringLiteral("243970000001")},
                         {QStringLiteral("admin"), admin}});
  }

  // Shows the window and pushes the page; gives it once it is on top.
  template <typename T>
  T* pousser(std::unique_ptr<T> page) {
    if (navigateur == nullptr) {
      fenetre.resize(760, 900);
      navigateur = new Navigateur(std::make_unique<QWidget>(), &fenetre);
      navigateur->resize(fenetre.size());
      fenetre.show();
    }
    T* vue = page.get();
    QCoro::connect(navigateur->push(std::move(page)), navigateur, [](auto) {});
    return vue;
  }

  DialogueOrvane* dialogue(const QString& nom) { return orvane_ui_test::fenetreVisible<DialogueOrvane>(nom); }

  QTemporaryDir dossier;
  ServiceLocal service;
  std::unique_ptr<SessionOrvane> session;
  QWidget fenetre;
  Navigateur* navigateur = nullptr;
};
