#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include "erreur_orvane.h"

class QNetworkAccessManager;
class QNetworkReply;

// A JSON request body; its keys go out in the order given. Values are texts, numbers, booleans or null.
using CorpsOrvane = QList<QPair<QString, QJsonValue>>;

// Text fields of a multipart upload, in the order given.
using ChampsOrvane = QList<QPair<QString, QString>>;

// The text form of a JSON value: a text as it is, a number in decimal, "true"/"false", "" for null or
// undefined, the compact JSON text of an object or a list.
QString texteJson(const QJsonValue& valeur);

// The only road to the maker's web service: addresses, headers, time-outs, and how a reply is judged.
class ApiOrvane {
 public:
  using Duree = std::chrono::milliseconds;
  // Names the program and the platform it runs on, as the device identity does.
  static constexpr const char* kAgent = "Orvane/linux";

  // How long a caller waits; tests shorten them.
  struct Delais {
    Duree appel{std::chrono::seconds(25)};
    Duree lecture{std::chrono::seconds(15)};
    Duree envoi{std::chrono::seconds(180)};
  };

  ApiOrvane(QString identifiantMachine, std::optional<QString> jeton, QUrl adresse = adresseService());

  const QString identifiantMachine;
  std::optional<QString> jeton;
  Delais delais;

  // The base address, ending in "/orvane/api".
  const QUrl& adresse() const { return _adresse; }

  // POST base/fichier?action=action with the compact JSON of `corps`; `delai` defaults to delais.appel.
  QCoro::Task<QJsonObject> appeler(QString fichier, QString action, CorpsOrvane corps = {},
                                   std::optional<Duree> delai = std::nullopt);
  // GET base/chemin, where chemin may carry its own query.
  QCoro::Task<QJsonObject> lire(QString chemin);
  // Multipart POST to base/admin.php?action=version_morceau: the text fields, then the part "morceau".
  QCoro::Task<QJsonObject> envoyerMorceau(ChampsOrvane champs, QByteArray octets);

  // The headers of every request, in order; "Content-Type" only for a JSON body.
  QList<QPair<QByteArray, QByteArray>> _entetes(bool corpsJson) const;

  // Judges a reply from its HTTP status and body text: the reply object, or ErreurOrvane.
  static QJsonObject _lire(int statut, const QString& texte);
  // Decodes a reply body by the charset its content type names (UTF-8 for bare application/json,
  // else Latin-1).
  static QString texteReponse(const QByteArray& octets, const QByteArray& typeContenu);
  // The compact JSON text of a body, keys in the given order, non-ASCII characters as UTF-8.
  static QByteArray encoder(const CorpsOrvane& corps);

  // The build's address, or ORVANE_SERVICE_URL when that one is acceptable.
  static QUrl adresseService();
  // An https address, or an http one on a loopback host, with no path or the path "/orvane/api";
  // gives the base address ending in "/orvane/api", or none.
  static std::optional<QUrl> adresseAcceptable(const QString& texte);
  // "localhost" or a loopback address: the only hosts plain http may reach.
  static bool hoteBouclage(const QString& hote);
  // Closes the shared client's connections, ending Qt's HTTP thread with them; a later request
  // opens anew. Tests call it before the local service they spoke to goes down.
  static void fermerConnexions();

 private:
  enum class Operation { appel, lecture, envoi };

  static QNetworkAccessManager& _client();
  static QCoro::Task<QJsonObject> _attendre(QNetworkReply* reponse, Operation operation, Duree delai);
  QUrl _url(const QString& chemin) const;

  QUrl _adresse;
};
