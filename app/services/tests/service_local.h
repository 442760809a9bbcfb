#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

#include <app/services/coffre_jeton.h>
#include <app/services/session_orvane.h>

// tools/orvane-service started for one test on a free port, with its control endpoint.
class ServiceLocal {
 public:
  // Extra options go after the test's own (--port 0 --controle --suivre-entree).
  explicit ServiceLocal(const QStringList& options = {});
  ~ServiceLocal();

  bool demarre() const { return _port != 0; }
  QUrl adresse() const;  // http://127.0.0.1:N/orvane/api
  quint16 port() const { return _port; }

  void consigne(const QJsonValue& consignes);  // queues scripted replies or faults
  QJsonArray journal();
  // The body of the last request with this action, as sent; "" when there is none.
  QString dernierCorps(const QString& action);
  QJsonObject derniere(const QString& action);
  int nombre(const QString& action);
  QString code(const QString& objet, const QString& email);
  QJsonObject donnees();
  void creerCompte(const QJsonObject& champs);
  void arreter();  // the service goes down
  void reinitialiser();  // forgets instructions, the journal and all data

  // An address on a port where nothing listens.
  static QUrl adresseFermee();

 private:
  QJsonObject _controle(const QByteArray& methode, const QString& quoi, const QByteArray& corps = {});

  QProcess _processus;
  quint16 _port = 0;
};

namespace detail {

template <typename T>
QCoro::Task<> porter(QCoro::Task<T> tache, std::optional<T>& resultat, std::exception_ptr& erreur, bool& fini,
                     QEventLoop& boucle) {
  try {
    resultat.emplace(co_await std::move(tache));
  } catch (...) {
    erreur = std::current_exception();
  }
  fini = true;
  boucle.quit();
}

inline QCoro::Task<> porter(QCoro::Task<> tache, std::exception_ptr& erreur, bool& fini, QEventLoop& boucle) {
  try {
    co_await std::move(tache);
  } catch (...) {
    erreur = std::current_exception();
  }
  fini = true;
  boucle.quit();
}

}  // namespace detail

// Runs a task to its end in a nested event loop and gives its result or throws its failure
// (QCoro::waitFor of QCoro 0.8 never returns from a task that throws).
template <typename T>
T resoudre(QCoro::Task<T> tache) {
  QEventLoop boucle;
  bool fini = false;
  std::exception_ptr erreur;
  std::optional<T> resultat;
  auto porteur = detail::porter(std::move(tache), resultat, erreur, fini, boucle);
  if (!fini) boucle.exec();
  if (erreur) std::rethrow_exception(erreur);
  return std::move(*resultat);
}

inline void resoudre(QCoro::Task<> tache) {
  QEventLoop boucle;
  bool fini = false;
  std::exception_ptr erreur;
  auto porteur = detail::porter(std::move(tache), erreur, fini, boucle);
  if (!fini) boucle.exec();
  if (erreur) std::rethrow_exception(erreur);
}

// Runs the event loop until `fait` holds or about ten seconds pass.
bool attendre(const std::function<bool()>& fait);

// The token store of the tests: in memory, optionally unusable like a keyring that cannot be reached.
class CoffreMemoire final : public CoffreJeton {
 public:
  struct Contenu {
    std::optional<QString> jeton;
    bool utilisable = true;
  };
  explicit CoffreMemoire(std::shared_ptr<Contenu> contenu) : _contenu(std::move(contenu)) {}

  QCoro::Task<Lecture> lire() override {
    co_return Lecture{_contenu->utilisable ? _contenu->jeton : std::nullopt, _contenu->utilisable};
  }
  QCoro::Task<bool> ecrire(QString jeton) override {
    if (_contenu->utilisable) _contenu->jeton = jeton;
    co_return _contenu->utilisable;
  }
  QCoro::Task<bool> effacer() override {
    if (_contenu->utilisable) _contenu->jeton.reset();
    co_return _contenu->utilisable;
  }

 private:
  std::shared_ptr<Contenu> _contenu;
};

// A client's waits for calls the local service answers: far beyond what an answer takes, even in a
// sanitized build on a busy machine, so that only a reply held on purpose ends in a time-out.
inline constexpr ApiOrvane::Delais kDelaisRepondus{std::chrono::seconds(30), std::chrono::seconds(30),
                                                   std::chrono::seconds(30)};
// Its waits for a call the service holds on purpose (the "tenir" fault): no answer ever comes, so the
// wait is only the test's time.
inline constexpr ApiOrvane::Delais kDelaisTenus{std::chrono::milliseconds(400), std::chrono::milliseconds(400),
                                                std::chrono::milliseconds(400)};

// What a test's session starts from: preferences in the file `prefs`, an empty keyring in memory, the
// service at `adresse`, a fixed machine named `nomPoste`, and the client's waits.
SessionOrvane::Dependances dependancesDeTest(const QUrl& adresse, const QString& prefs, const QString& nomPoste,
                                             ApiOrvane::Delais delais);
