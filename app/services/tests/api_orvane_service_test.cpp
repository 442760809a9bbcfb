#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

#include <app/services/api_orvane.h>
#include "service_local.h"

namespace {

using namespace std::chrono_literals;

const QString kMachine = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

class ApiService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(service.demarre()) << "tools/orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
    api.delais = kDelaisRepondus;
  }

  // The ErreurOrvane of a call, or a failure of the test when the call succeeds or fails otherwise.
  std::optional<ErreurOrvane> echec(QCoro::Task<QJsonObject> appel) {
    try {
      resoudre(std::move(appel));
    } catch (const ErreurOrvane& erreur) {
      return erreur;
    } catch (const std::exception& autre) {
      ADD_FAILURE() << "not an ErreurOrvane: " << autre.what();
      return std::nullopt;
    }
    ADD_FAILURE() << "the call succeeded";
    return std::nullopt;
  }

  ServiceLocal service;
  ApiOrvane api{kMachine, std::nullopt, service.adresse()};
};

TEST_F(ApiService, HeadersCarryTheMachineAlwaysAndTheTokenOnlyWhenSet) {
  const std::optional<QString> jetons[] = {std::nullopt, QString(), QStringLiteral("j3t0n")};
  for (const auto& jeton : jetons) {
    api.jeton = jeton;
    resoudre(api.appeler(QStringLiteral("compte.php"), QStringLiteral("oubli"),
                               {{QStringLiteral("email"), QStringLiteral("a@orvane.test")}}));
    resoudre(api.lire(QStringLiteral("contacts.php")));

    for (const QString& action : {QStringLiteral("oubli"), QString()}) {
      const QJsonObject entetes = service.derniere(action).value(QStringLiteral("entetes")).toObject();
      SCOPED_TRACE((jeton ? "token '" + jeton->toStdString() + "'" : "no token") + " " + action.toStdString());
      EXPECT_EQ(entetes.value(QStringLiteral("X-Orvane-Machine")).toString(), kMachine);
      EXPECT_EQ(entetes.value(QStringLiteral("User-Agent")).toString(), QStringLiteral("Orvane/linux"));
      EXPECT_EQ(entetes.value(QStringLiteral("Accept")).toString(), QStringLiteral("application/json"));
      if (jeton && !jeton->isEmpty()) {
        EXPECT_EQ(entetes.value(QStringLiteral("Authorization")).toString(), QStringLiteral("Bearer j3t0n"));
      } else {
        EXPECT_FALSE(entetes.contains(QStringLiteral("Authorization")));
      }
      if (action.isEmpty()) {
        EXPECT_FALSE(entetes.contains(QStringLiteral("Content-Type")));
      } else {
        EXPECT_EQ(entetes.value(QStringLiteral("Content-Type")).toString(),
                  QStringLiteral("application/json; charset=utf-8"));
      }
    }
  }
}

TEST_F(ApiService, APostSendsItsBodyAsGivenAndAnEmptyObjectWithoutOne) {
  resoudre(api.appeler(QStringLiteral("compte.php"), QStringLiteral("oubli"),
                             {{QStringLiteral("email"), QStringLiteral("zoé@orvane.test")}, {QStringLiteral("a"), 1}}));
  EXPECT_EQ(service.dernierCorps(QStringLiteral("oubli")), QStringLiteral("{\"email\":\"zoé@orvane.test\",\"a\":1}"));
  const QJsonObject requete = service.derniere(QStringLiteral("oubli"));
  EXPECT_EQ(requete.value(QStringLiteral("methode")).toString(), QStringLiteral("POST"));
  EXPECT_EQ(requete.value(QStringLiteral("chemin")).toString(), QStringLiteral("/orvane/api/compte.php"));

  EXPECT_THROW(resoudre(api.appeler(QStringLiteral("compte.php"), QStringLiteral("etat"))), ErreurOrvane);
  EXPECT_EQ(service.dernierCorps(QStringLiteral("etat")), QStringLiteral("{}"));
}

TEST_F(ApiService, AReadKeepsItsOwnQuery) {
  const QJsonObject reponse = resoudre(api.lire(QStringLiteral("versions.php?plateforme=windows&depuis=5")));
  EXPECT_EQ(reponse.value(QStringLiteral("a_jour")), QJsonValue(true));
  const QJsonObject requete = service.derniere(QString());
  EXPECT_EQ(requete.value(QStringLiteral("methode")).toString(), QStringLiteral("GET"));
  EXPECT_EQ(requete.value(QStringLiteral("requete")).toObject().value(QStringLiteral("depuis")).toString(),
            QStringLiteral("5"));
}

TEST_F(ApiService, AChunkGoesAsFieldsThenTheFilePart) {
  api.jeton = QStringLiteral("inconnu");
  const auto erreur = echec(api.envoyerMorceau({{QStringLiteral("envoi_id"), QStringLiteral("e1")},
                                                {QStringLiteral("index"), QStringLiteral("2")}},
                                               QByteArray(1000, 'x')));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->code, QStringLiteral("session"));

  const QJsonObject requete = service.derniere(QStringLiteral("version_morceau"));
  EXPECT_EQ(requete.value(QStringLiteral("chemin")).toString(), QStringLiteral("/orvane/api/admin.php"));
  const QJsonObject entetes = requete.value(QStringLiteral("entetes")).toObject();
  EXPECT_TRUE(entetes.value(QStringLiteral("Content-Type")).toString().startsWith(QStringLiteral("multipart/form-data")));
  EXPECT_EQ(entetes.value(QStringLiteral("Authorization")).toString(), QStringLiteral("Bearer inconnu"));
  const QJsonArray parties = requete.value(QStringLiteral("parties")).toArray();
  ASSERT_EQ(parties.size(), 3);
  EXPECT_EQ(parties[0].toObject().value(QStringLiteral("nom")).toString(), QStringLiteral("envoi_id"));
  EXPECT_EQ(parties[0].toObject().value(QStringLiteral("texte")).toString(), QStringLiteral("e1"));
  EXPECT_EQ(parties[1].toObject().value(QStringLiteral("nom")).toString(), QStringLiteral("index"));
  EXPECT_EQ(parties[1].toObject().value(QStringLiteral("texte")).toString(), QStringLiteral("2"));
  const QJsonObject fichier = parties[2].toObject();
  EXPECT_EQ(fichier.value(QStringLiteral("nom")).toString(), QStringLiteral("morceau"));
  EXPECT_EQ(fichier.value(QStringLiteral("fichier")).toString(), QStringLiteral("morceau.bin"));
  EXPECT_EQ(fichier.value(QStringLiteral("type")).toString(), QStringLiteral("application/octet-stream"));
  EXPECT_EQ(fichier.value(QStringLiteral("taille")).toInt(), 1000);
}

// Each operation, and the way its transport fails.
enum class Operation { appeler, lire, envoyer };
enum class Panne { delai, coupure, coupureCorps, portFerme };

struct CasPanne {
  const char* name;
  Operation operation;
  Panne panne;
  const char* message;
};

void PrintTo(const CasPanne& c, std::ostream* out) { *out << c.name; }

class PannesTransport : public ApiService, public ::testing::WithParamInterface<CasPanne> {};

TEST_P(PannesTransport, GiveTheirFrenchMessageWithTheNetworkCode) {
  const CasPanne& c = GetParam();
  const char* fichier = c.operation == Operation::appeler ? "compte.php"
                        : c.operation == Operation::lire  ? "contacts.php"
                                                          : "admin.php";
  QJsonObject consigne{{QStringLiteral("fichier"), fichier}, {QStringLiteral("fois"), 0}};
  switch (c.panne) {
    case Panne::delai:
      consigne.insert(QStringLiteral("faute"), QStringLiteral("tenir"));
      break;
    case Panne::coupure:
      consigne.insert(QStringLiteral("faute"), QStringLiteral("couper"));
      break;
    case Panne::coupureCorps:
      consigne.insert(QStringLiteral("faute"), QStringLiteral("couper"));
      consigne.insert(QStringLiteral("octets_corps"), 4);
      break;
    case Panne::portFerme:
      break;
  }
  service.consigne(consigne);
  ApiOrvane cible(kMachine, std::nullopt, c.panne == Panne::portFerme ? ServiceLocal::adresseFermee() : service.adresse());
  cible.delais = c.panne == Panne::delai ? kDelaisTenus : kDelaisRepondus;

  std::optional<ErreurOrvane> erreur;
  switch (c.operation) {
    case Operation::appeler:
      // An action the service answers with 200: Qt handles a 401 reply's end on its own.
      erreur = echec(cible.appeler(QStringLiteral("compte.php"), QStringLiteral("oubli")));
      break;
    case Operation::lire:
      erreur = echec(cible.lire(QStringLiteral("contacts.php")));
      break;
    case Operation::envoyer:
      erreur = echec(cible.envoyerMorceau({{QStringLiteral("envoi_id"), QStringLiteral("e")}}, QByteArray(10, 'x')));
      break;
  }
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->message, QString::fromUtf8(c.message));
  EXPECT_EQ(erreur->code, QStringLiteral("reseau"));
  EXPECT_TRUE(erreur->horsLigne());
}

const char* const kDelaiAppel = "Le serveur ne répond pas. Vérifiez votre connexion Internet.";
const char* const kDelaiLecture = "Le serveur ne répond pas.";
const char* const kDelaiEnvoi = "Envoi interrompu : délai dépassé.";
const char* const kConnexion = "Pas de connexion Internet.";
const char* const kConnexionEnvoi = "Envoi interrompu : connexion perdue.";

INSTANTIATE_TEST_SUITE_P(
    Failures, PannesTransport,
    ::testing::Values(CasPanne{"call_time_out", Operation::appeler, Panne::delai, kDelaiAppel},
                      CasPanne{"call_cut", Operation::appeler, Panne::coupure, kConnexion},
                      CasPanne{"call_cut_in_body", Operation::appeler, Panne::coupureCorps, kConnexion},
                      CasPanne{"call_closed_port", Operation::appeler, Panne::portFerme, kConnexion},
                      CasPanne{"read_time_out", Operation::lire, Panne::delai, kDelaiLecture},
                      CasPanne{"read_cut", Operation::lire, Panne::coupure, kConnexion},
                      CasPanne{"read_closed_port", Operation::lire, Panne::portFerme, kConnexion},
                      CasPanne{"upload_time_out", Operation::envoyer, Panne::delai, kDelaiEnvoi},
                      CasPanne{"upload_cut", Operation::envoyer, Panne::coupure, kConnexionEnvoi},
                      CasPanne{"upload_cut_in_body", Operation::envoyer, Panne::coupureCorps, kConnexionEnvoi},
                      CasPanne{"upload_closed_port", Operation::envoyer, Panne::portFerme, kConnexionEnvoi}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApiService, AnUploadWhoseReplyStallsAfterItsHeadEndsAsATimeOut) {
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("admin.php")},
                               {QStringLiteral("faute"), QStringLiteral("tenir")},
                               {QStringLiteral("octets_corps"), 3}});
  api.delais = kDelaisTenus;
  const auto erreur = echec(api.envoyerMorceau({}, QByteArray(10, 'x')));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->message, QString::fromUtf8(kDelaiEnvoi));
}

TEST_F(ApiService, ASlowButSteadyUploadReplyIsRead) {
  api.delais.envoi = 2500ms;
  service.consigne(QJsonObject{
      {QStringLiteral("fichier"), QStringLiteral("admin.php")},
      {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("notes"), QString(1200, u'n')}}},
      {QStringLiteral("debit"), QJsonObject{{QStringLiteral("octets"), 300}, {QStringLiteral("intervalle_ms"), 700}}}});
  // The pauses add up to more than the limit; none of them alone comes near it.
  const QJsonObject reponse = resoudre(api.envoyerMorceau({}, QByteArray(10, 'x')));
  EXPECT_EQ(reponse.value(QStringLiteral("ok")), QJsonValue(true));
}

TEST_F(ApiService, RepliesOnTheWireAreJudgedByTheirBody) {
  service.consigne(QJsonArray{
      QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                  {QStringLiteral("action"), QStringLiteral("a")},
                  {QStringLiteral("statut"), 404},
                  {QStringLiteral("corps"), QStringLiteral("<html>absent</html>")},
                  {QStringLiteral("entetes"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("text/html")}}}},
      QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                  {QStringLiteral("action"), QStringLiteral("b")},
                  {QStringLiteral("statut"), 500},
                  {QStringLiteral("corps_json"), QJsonObject{{QStringLiteral("ok"), true}}}},
      QJsonObject{{QStringLiteral("fichier"), QStringLiteral("contacts.php")},
                  {QStringLiteral("corps"), QStringLiteral("{\"ok\":false,\"message\":\"Refusé\"}")},
                  {QStringLiteral("encodage"), QStringLiteral("latin1")},
                  {QStringLiteral("entetes"), QJsonObject{{QStringLiteral("Content-Type"), QStringLiteral("text/plain")}}}}});

  auto erreur = echec(api.appeler(QStringLiteral("compte.php"), QStringLiteral("a")));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->code, QStringLiteral("serveur"));
  EXPECT_EQ(erreur->message, QStringLiteral("Réponse inattendue du serveur (404)."));
  EXPECT_EQ(resoudre(api.appeler(QStringLiteral("compte.php"), QStringLiteral("b"))).value(QStringLiteral("ok")),
            QJsonValue(true));
  erreur = echec(api.lire(QStringLiteral("contacts.php")));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->message, QStringLiteral("Refusé"));
  EXPECT_EQ(erreur->code, QStringLiteral("inconnue"));
}

TEST_F(ApiService, ARedirectToAnotherHostIsNotFollowed) {
  const QString ailleurs = QStringLiteral("http://localhost:%1/orvane/api/compte.php?action=fuite").arg(service.port());
  service.consigne(QJsonObject{{QStringLiteral("fichier"), QStringLiteral("compte.php")},
                               {QStringLiteral("statut"), 302},
                               {QStringLiteral("corps"), QString()},
                               {QStringLiteral("entetes"), QJsonObject{{QStringLiteral("Location"), ailleurs}}}});
  api.jeton = QStringLiteral("secret");
  const auto erreur = echec(api.appeler(QStringLiteral("compte.php"), QStringLiteral("etat")));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->message, QStringLiteral("Réponse inattendue du serveur (302)."));
  EXPECT_EQ(service.nombre(QStringLiteral("fuite")), 0);
}

TEST_F(ApiService, AFailedSecureHandshakeIsAnErreurOrvane) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend in this Qt";
  // Something that answers a TLS hello with plain text.
  QTcpServer faux;
  ASSERT_TRUE(faux.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&faux, &QTcpServer::newConnection, &faux, [&faux] {
    QTcpSocket* socket = faux.nextPendingConnection();
    if (socket == nullptr) return;
    socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    socket->disconnectFromHost();
  });
  ApiOrvane securise(kMachine, std::nullopt, QUrl(QStringLiteral("https://127.0.0.1:%1/orvane/api").arg(faux.serverPort())));
  securise.delais = {5s, 5s, 5s};
  const auto erreur = echec(securise.appeler(QStringLiteral("compte.php"), QStringLiteral("etat")));
  ASSERT_TRUE(erreur);
  EXPECT_EQ(erreur->code, QStringLiteral("tls"));
  EXPECT_EQ(erreur->message, QStringLiteral("La connexion sécurisée avec le serveur Orvane a échoué."));
  EXPECT_FALSE(erreur->horsLigne());
}

}  // namespace
