#include <gtest/gtest.h>

#include <QJsonArray>

#include <app/services/api_orvane.h>

namespace {

// How one reply is judged, from its status, content type and body bytes.
struct Jugement {
  const char* name;
  int statut;
  const char* type;
  QByteArray corps;
  bool succes;
  const char* code;
  const char* message;
};

void PrintTo(const Jugement& c, std::ostream* out) { *out << c.name; }

class JugementReponse : public ::testing::TestWithParam<Jugement> {};

TEST_P(JugementReponse, GivesTheObjectOrTheCodeAndMessage) {
  const Jugement& c = GetParam();
  const QString texte = ApiOrvane::texteReponse(c.corps, c.type);
  if (c.succes) {
    const QJsonObject objet = ApiOrvane::_lire(c.statut, texte);
    EXPECT_EQ(objet.value(QStringLiteral("ok")), QJsonValue(true));
    EXPECT_EQ(objet.value(QStringLiteral("valeur")).toString(), QString::fromUtf8(c.message));
    return;
  }
  try {
    ApiOrvane::_lire(c.statut, texte);
    FAIL() << "the reply was taken as a success";
  } catch (const ErreurOrvane& erreur) {
    EXPECT_EQ(erreur.code, QString::fromUtf8(c.code));
    EXPECT_EQ(erreur.message, QString::fromUtf8(c.message));
  }
}

const char* const kDifficulte = "Le serveur Orvane rencontre une difficulté. Réessayez dans un instant.";

INSTANTIATE_TEST_SUITE_P(
    Replies, JugementReponse,
    ::testing::Values(
        Jugement{"html_404", 404, "text/html", "<html><body>Not Found</body></html>", false, "serveur",
                 "Réponse inattendue du serveur (404)."},
        Jugement{"empty_502", 502, "", "", false, "serveur", kDifficulte},
        Jugement{"empty_500", 500, "", "", false, "serveur", kDifficulte},
        Jugement{"empty_499", 499, "", "", false, "serveur", "Réponse inattendue du serveur (499)."},
        Jugement{"array_200", 200, "application/json", "[{\"ok\":true}]", false, "serveur",
                 "Réponse inattendue du serveur (200)."},
        Jugement{"truncated_json", 200, "application/json", "{\"ok\":tr", false, "serveur",
                 "Réponse inattendue du serveur (200)."},
        Jugement{"ok_false_alone", 200, "application/json", "{\"ok\":false}", false, "inconnue", "Opération refusée."},
        Jugement{"ok_null_keys", 403, "application/json", "{\"ok\":false,\"message\":null,\"erreur\":null}", false,
                 "inconnue", "Opération refusée."},
        Jugement{"ok_one_is_refusal", 200, "application/json", "{\"ok\":1,\"valeur\":\"x\"}", false, "inconnue",
                 "Opération refusée."},
        Jugement{"ok_text_is_refusal", 200, "application/json", "{\"ok\":\"true\"}", false, "inconnue",
                 "Opération refusée."},
        Jugement{"refusal_with_status_200", 200, "application/json",
                 "{\"ok\":false,\"erreur\":\"session\",\"message\":\"Votre session a expiré.\"}", false, "session",
                 "Votre session a expiré."},
        Jugement{"number_and_boolean_keys", 400, "application/json", "{\"ok\":false,\"message\":42,\"erreur\":true}",
                 false, "true", "42"},
        Jugement{"success_with_status_500", 500, "application/json", "{\"ok\":true,\"valeur\":\"servi\"}", true, "",
                 "servi"},
        Jugement{"bare_json_is_utf8", 200, "application/json", "{\"ok\":true,\"valeur\":\"Zo\xc3\xa9\"}", true, "",
                 "Zoé"},
        Jugement{"named_charset_latin1", 200, "application/json; charset=ISO-8859-1",
                 "{\"ok\":true,\"valeur\":\"Zo\xe9\"}", true, "", "Zoé"},
        Jugement{"quoted_charset_utf8", 200, "text/plain; charset=\"utf-8\"", "{\"ok\":true,\"valeur\":\"Zo\xc3\xa9\"}",
                 true, "", "Zoé"},
        Jugement{"other_type_is_latin1", 200, "text/plain", "{\"ok\":true,\"valeur\":\"Zo\xe9\"}", true, "", "Zoé"},
        Jugement{"no_type_is_latin1", 200, "", "{\"ok\":true,\"valeur\":\"Zo\xc3\xa9\"}", true, "", "ZoÃ©"},
        Jugement{"unknown_charset_counts_as_none", 200, "application/json; charset=x-nothing",
                 "{\"ok\":true,\"valeur\":\"Zo\xc3\xa9\"}", true, "", "Zoé"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErreurOrvane, IsOfflineOnlyForTheNetworkCodeAndReadsAsItsMessage) {
  const ErreurOrvane reseau(QStringLiteral("Pas de connexion Internet."), QStringLiteral("reseau"));
  const ErreurOrvane serveur(QStringLiteral("Réponse inattendue du serveur (404)."), QStringLiteral("serveur"));
  EXPECT_TRUE(reseau.horsLigne());
  EXPECT_FALSE(serveur.horsLigne());
  EXPECT_EQ(reseau.texte(), QStringLiteral("Pas de connexion Internet."));
  EXPECT_STREQ(reseau.what(), "Pas de connexion Internet.");
}

TEST(ApiOrvaneCorps, KeepsTheCallersKeyOrderAndWritesUtf8Compactly) {
  const CorpsOrvane corps{{QStringLiteral("zeta"), QStringLiteral("Zoé \"K\"")},
                          {QStringLiteral("alpha"), 12},
                          {QStringLiteral("build"), 3.5},
                          {QStringLiteral("bloque"), true},
                          {QStringLiteral("rien"), QJsonValue()}};
  EXPECT_EQ(ApiOrvane::encoder(corps), QByteArray("{\"zeta\":\"Zo\xc3\xa9 \\\"K\\\"\",\"alpha\":12,\"build\":3.5,"
                                                  "\"bloque\":true,\"rien\":null}"));
  EXPECT_EQ(ApiOrvane::encoder({}), QByteArray("{}"));
}

struct CasEntetes {
  const char* name;
  std::optional<QString> jeton;
  bool json;
  QList<QPair<QByteArray, QByteArray>> attendues;
};

void PrintTo(const CasEntetes& c, std::ostream* out) { *out << c.name; }

class Entetes : public ::testing::TestWithParam<CasEntetes> {};

TEST_P(Entetes, FollowTheirOrderAndCarryTheTokenOnlyWhenSet) {
  ApiOrvane api(QStringLiteral("0123456789abcdef0123456789abcdef01234567"), GetParam().jeton,
                QUrl(QStringLiteral("https://orvane.example/orvane/api")));
  EXPECT_EQ(api._entetes(GetParam().json), GetParam().attendues);
}

const QPair<QByteArray, QByteArray> kJson{"Content-Type", "application/json; charset=utf-8"};
const QPair<QByteArray, QByteArray> kAccept{"Accept", "application/json"};
const QPair<QByteArray, QByteArray> kAgent{"User-Agent", "Orvane/linux"};
const QPair<QByteArray, QByteArray> kMachine{"X-Orvane-Machine", "0123456789abcdef0123456789abcdef01234567"};

INSTANTIATE_TEST_SUITE_P(
    Tokens, Entetes,
    ::testing::Values(CasEntetes{"json_no_token", std::nullopt, true, {kJson, kAccept, kAgent, kMachine}},
                      CasEntetes{"json_empty_token", QString(), true, {kJson, kAccept, kAgent, kMachine}},
                      CasEntetes{"json_token",
                                 QStringLiteral("j3t0n"),
                                 true,
                                 {kJson, kAccept, kAgent, kMachine, {"Authorization", "Bearer j3t0n"}}},
                      CasEntetes{"read_token",
                                 QStringLiteral("j3t0n"),
                                 false,
                                 {kAccept, kAgent, kMachine, {"Authorization", "Bearer j3t0n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct CasAdresse {
  const char* name;
  const char* texte;
  const char* base;  // "" when refused
};

void PrintTo(const CasAdresse& c, std::ostream* out) { *out << c.name; }

class Adresses : public ::testing::TestWithParam<CasAdresse> {};

TEST_P(Adresses, AcceptHttpsAndLoopbackHttpOnly) {
  const auto base = ApiOrvane::adresseAcceptable(QString::fromUtf8(GetParam().texte));
  if (*GetParam().base == '\0') {
    EXPECT_FALSE(base.has_value()) << base->toString().toStdString();
  } else {
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->toString(), QString::fromUtf8(GetParam().base));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Adresses,
    ::testing::Values(CasAdresse{"https_origin", "https://orvane.example", "https://orvane.example/orvane/api"},
                      CasAdresse{"https_with_path", "https://orvane.example:8443/orvane/api/",
                                 "https://orvane.example:8443/orvane/api"},
                      CasAdresse{"loopback_v4", "http://127.0.0.1:8787", "http://127.0.0.1:8787/orvane/api"},
                      CasAdresse{"loopback_name", "http://localhost:8787/orvane/api", "http://localhost:8787/orvane/api"},
                      CasAdresse{"loopback_v6", "http://[::1]:8787", "http://[::1]:8787/orvane/api"},
                      CasAdresse{"http_elsewhere", "http://orvane.example", ""},
                      CasAdresse{"http_lan", "http://192.168.1.10:8787", ""},
                      CasAdresse{"other_path", "https://orvane.example/api", ""},
                      CasAdresse{"user_info", "https://moi:secret@orvane.example", ""},
                      CasAdresse{"query", "https://orvane.example/?x=1", ""},
                      CasAdresse{"other_scheme", "ftp://orvane.example", ""},
                      CasAdresse{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdresseService, TheEnvironmentOverridesTheBuildOnlyWithAnAcceptableAddress) {
  const QByteArray avant = qgetenv("ORVANE_SERVICE_URL");
  qputenv("ORVANE_SERVICE_URL", "http://127.0.0.1:9999");
  EXPECT_EQ(ApiOrvane::adresseService().toString(), QStringLiteral("http://127.0.0.1:9999/orvane/api"));
  qputenv("ORVANE_SERVICE_URL", "http://attaquant.example");
  const QUrl repli = ApiOrvane::adresseService();
  EXPECT_EQ(repli.scheme(), QStringLiteral("https"));
  EXPECT_EQ(repli.path(), QStringLiteral("/orvane/api"));
  if (avant.isNull()) {
    qunsetenv("ORVANE_SERVICE_URL");
  } else {
    qputenv("ORVANE_SERVICE_URL", avant);
  }
}

struct CasTexte {
  const char* name;
  QJsonValue valeur;
  const char* texte;
};

void PrintTo(const CasTexte& c, std::ostream* out) { *out << c.name; }

class TexteJson : public ::testing::TestWithParam<CasTexte> {};

TEST_P(TexteJson, GivesTheTextForm) { EXPECT_EQ(texteJson(GetParam().valeur), QString::fromUtf8(GetParam().texte)); }

INSTANTIATE_TEST_SUITE_P(
    Values, TexteJson,
    ::testing::Values(CasTexte{"text", QStringLiteral("abc"), "abc"}, CasTexte{"whole", 243812345678.0, "243812345678"},
                      CasTexte{"fraction", 12.5, "12.5"}, CasTexte{"boolean", true, "true"},
                      CasTexte{"null", QJsonValue(), ""}, CasTexte{"undefined", QJsonValue(QJsonValue::Undefined), ""},
                      CasTexte{"list", QJsonArray{1, QStringLiteral("a")}, "[1,\"a\"]"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
