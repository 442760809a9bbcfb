#include "tools/orvane-service/http.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Bounds of one request: whatever a client sends past them is refused, never buffered.
constexpr qsizetype kLigneMax = 8 * 1024;          // the request line, and each header line
constexpr qsizetype kTeteMax = 64 * 1024;          // all header lines together (trailers too)
constexpr int kEntetesMax = 100;                   // header lines (trailer lines too)
constexpr qsizetype kLigneMorceauMax = 1024;       // a chunk-size line, extensions included
constexpr qsizetype kCorpsMax = 16 * 1024 * 1024;  // the body, once decoded
// Bytes taken from the socket ahead of the parser; the socket itself buffers at most as much.
constexpr qsizetype kLectureMax = 64 * 1024;

QByteArray raison(int statut) {
  switch (statut) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// A parameter of a header value such as `form-data; name="x"` or `multipart/form-data; boundary=y`.
std::optional<QByteArray> parametre(const QByteArray& valeur, const QByteArray& nom) {
  const QList<QByteArray> morceaux = valeur.split(';');
  for (qsizetype i = 1; i < morceaux.size(); ++i) {
    const QByteArray p = morceaux[i].trimmed();
    const auto egal = p.indexOf('=');
    if (egal <= 0 || p.left(egal).trimmed().toLower() != nom) continue;
    QByteArray v = p.mid(egal + 1).trimmed();
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) v = v.mid(1, v.size() - 2);
    return v;
  }
  return std::nullopt;
}

bool chiffres(const QByteArray& texte, int base) {
  if (texte.isEmpty()) return false;
  for (const char c : texte) {
    const bool chiffre = c >= '0' && c <= '9';
    const bool hexa = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!chiffre && !(base == 16 && hexa)) return false;
  }
  return true;
}

// The comma-separated tokens of every header named `nom`, trimmed.
QList<QByteArray> jetons(const Entetes& entetes, const QByteArray& nom) {
  QList<QByteArray> liste;
  for (const auto& [cle, valeur] : entetes) {
    if (cle.compare(nom, Qt::CaseInsensitive) != 0) continue;
    for (const QByteArray& jeton : valeur.split(',')) liste.append(jeton.trimmed());
  }
  return liste;
}

// The reply of a client turned away for want of room; it may come back in a moment.
Reponse occupe() {
  Reponse reponse = Reponse::json(
      503, R"({"ok":false,"erreur":"occupe","message":"Le service est occupé. Réessayez dans un instant."})");
  reponse.poserEntete("Retry-After", "1");
  return reponse;
}

// The status line and the reply's own headers, before the framing the connection adds.
QByteArray tete(const Reponse& reponse) {
  QByteArray texte = "HTTP/1.1 " + QByteArray::number(reponse.statut) + ' ' + raison(reponse.statut) + "\r\n";
  for (const auto& [nom, valeur] : reponse.entetes) texte += nom + ": " + valeur + "\r\n";
  return texte;
}

// How long a connection turned away at the door is kept to read what it sends, so that it gets
// the reply rather than a reset.
constexpr int kAttenteRefusMs = 1000;

QByteArray encoderMorcele(const QByteArray& corps) {
  QByteArray sortie;
  constexpr qsizetype kMorceau = 4096;
  for (qsizetype i = 0; i < corps.size(); i += kMorceau) {
    const QByteArray morceau = corps.mid(i, kMorceau);
    sortie += QByteArray::number(morceau.size(), 16) + "\r\n" + morceau + "\r\n";
  }
  return sortie + "0\r\n\r\n";
}

}  // namespace

QByteArray Requete::entete(const QByteArray& nom) const {
  for (const auto& [cle, valeur] : entetes) {
    if (cle.compare(nom, Qt::CaseInsensitive) == 0) return valeur;
  }
  return {};
}

std::optional<QList<Partie>> Requete::parties() const {
  const QByteArray type = entete("Content-Type");
  if (!type.trimmed().toLower().startsWith("multipart/form-data")) return std::nullopt;
  const auto frontiere = parametre(type, "boundary");
  if (!frontiere || frontiere->isEmpty()) return std::nullopt;
  const QByteArray separateur = "--" + *frontiere;

  QList<Partie> liste;
  qsizetype position = corps.indexOf(separateur);
  if (position < 0) return std::nullopt;
  while (true) {
    position += separateur.size();
    if (corps.mid(position, 2) == "--") return liste;
    if (corps.mid(position, 2) != "\r\n") return std::nullopt;
    position += 2;
    const auto finTete = corps.indexOf("\r\n\r\n", position);
    if (finTete < 0) return std::nullopt;
    const auto suivant = corps.indexOf("\r\n" + separateur, finTete + 4);
    if (suivant < 0) return std::nullopt;

    Partie partie;
    for (const QByteArray& ligne : corps.mid(position, finTete - position).split('\n')) {
      const auto deuxPoints = ligne.indexOf(':');
      if (deuxPoints <= 0) continue;
      const QByteArray nom = ligne.left(deuxPoints).trimmed().toLower();
      const QByteArray valeur = ligne.mid(deuxPoints + 1).trimmed();
      if (nom == "content-disposition") {
        partie.nom = QString::fromUtf8(parametre(valeur, "name").value_or(QByteArray()));
        if (const auto fichier = parametre(valeur, "filename")) partie.fichier = QString::fromUtf8(*fichier);
      } else if (nom == "content-type") {
        partie.type = valeur;
      }
    }
    partie.contenu = corps.mid(finTete + 4, suivant - finTete - 4);
    liste.append(partie);
    position = suivant + 2;
  }
}

Reponse Reponse::json(int statut, const QByteArray& texte) {
  Reponse reponse;
  reponse.statut = statut;
  reponse.entetes.append(Entetes::value_type{"Content-Type", "application/json; charset=utf-8"});
  reponse.corps = texte;
  return reponse;
}

void Reponse::poserEntete(const QByteArray& nom, const QByteArray& valeur) {
  for (auto& [cle, v] : entetes) {
    if (cle.compare(nom, Qt::CaseInsensitive) == 0) {
      v = valeur;
      return;
    }
  }
  entetes.append(Entetes::value_type{nom, valeur});
}

ServeurHttp::ServeurHttp(Repondeur repondre, int inactiviteMs, QObject* parent)
    : QObject(parent), _repondre(std::move(repondre)), _inactiviteMs(inactiviteMs) {
  connect(&_serveur, &QTcpServer::newConnection, this, &ServeurHttp::accueillir);
}

bool ServeurHttp::ecouter(const QHostAddress& adresse, quint16 port) { return _serveur.listen(adresse, port); }

bool Limites::ouvrir() {
  if (_connexions >= kConnexionsMax) return false;
  ++_connexions;
  return true;
}

void Limites::fermer() { --_connexions; }

bool Limites::prendre(qint64 octets) {
  if (octets > kCorpsTotalMax - _octets) return false;
  _octets += octets;
  return true;
}

void Limites::rendre(qint64 octets) { _octets -= octets; }

bool Limites::refuser() {
  if (_refus >= kRefusMax) return false;
  ++_refus;
  return true;
}

void Limites::refusFini() { --_refus; }

void ServeurHttp::accueillir() {
  while (QTcpSocket* socket = _serveur.nextPendingConnection()) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!_limites.ouvrir()) {
      renvoyer(socket);
      continue;
    }
    // The connection lives as long as its socket, which goes when the client leaves.
    new Connexion(socket, _repondre, _inactiviteMs, _limites);
  }
}

// Tells a client past the connection limit to come back, then closes; what it sends meanwhile is
// read and dropped. Past kRefusMax such clients, the connection is reset at once.
void ServeurHttp::renvoyer(QTcpSocket* socket) {
  if (!_limites.refuser()) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  connect(socket, &QObject::destroyed, this, [this] { _limites.refusFini(); });
  socket->setReadBufferSize(4096);
  connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
  const Reponse reponse = occupe();
  socket->write(tete(reponse) + "Connection: close\r\nContent-Length: " + QByteArray::number(reponse.corps.size()) +
                "\r\n\r\n" + reponse.corps);
  QTimer::singleShot(kAttenteRefusMs, socket, [socket] { socket->disconnectFromHost(); });
}

Connexion::Connexion(QTcpSocket* socket, ServeurHttp::Repondeur repondre, int inactiviteMs, Limites& limites)
    : QObject(socket), _socket(socket), _repondre(std::move(repondre)), _limites(limites) {
  socket->setReadBufferSize(kLectureMax);
  _inactivite.setSingleShot(true);
  _inactivite.setInterval(inactiviteMs);
  connect(&_inactivite, &QTimer::timeout, this, [this] {
    if (_socket) _socket->abort();
  });
  connect(socket, &QTcpSocket::readyRead, this, &Connexion::lire);
  attendreClient();
}

Connexion::~Connexion() {
  rendreCorps();
  _limites.fermer();
}

void Connexion::rendreCorps() {
  _limites.rendre(_pris);
  _pris = 0;
}

void Connexion::attendreClient() {
  _occupe = false;
  _inactivite.start();
  if (!_tampon.isEmpty() || (_socket && _socket->bytesAvailable() > 0)) QTimer::singleShot(0, this, &Connexion::lire);
}

void Connexion::lire() {
  while (!_occupe && !_refusee && _socket) {
    if (_tampon.size() < kLectureMax && _socket->bytesAvailable() > 0) {
      _tampon += _socket->read(kLectureMax - _tampon.size());
      _inactivite.start();
    }
    const Avancee avancee = avancer();
    if (avancee.refus != 0) {
      refuser(avancee.refus);
      return;
    }
    if (avancee.complete) {
      _occupe = true;
      _inactivite.stop();
      {
        Requete requete = std::move(_requete);
        _requete = Requete();
        _etape = Etape::ligneRequete;
        envoyer(_repondre(requete));
      }
      // The body is gone with the request.
      rendreCorps();
      continue;
    }
    // Nothing more to parse in the buffer: wait for the client unless the socket holds more.
    if (_socket->bytesAvailable() == 0 || _tampon.size() >= kLectureMax) return;
  }
}

// A line ended by CRLF taken from the buffer; none while incomplete, with `tropLongue` set when it
// already exceeds `max` bytes.
std::optional<QByteArray> Connexion::ligne(qsizetype max, bool& tropLongue) {
  const auto fin = _tampon.indexOf("\r\n");
  if (fin < 0 || fin > max) {
    tropLongue = fin > max || _tampon.size() > max;
    return std::nullopt;
  }
  QByteArray texte = _tampon.left(fin);
  _tampon.remove(0, fin + 2);
  return texte;
}

Connexion::Avancee Connexion::avancer() {
  while (true) {
    bool tropLongue = false;
    switch (_etape) {
      case Etape::ligneRequete: {
        const auto texte = ligne(kLigneMax, tropLongue);
        if (tropLongue) return {.refus = 414};
        if (!texte) return {};
        if (texte->isEmpty()) continue;  // stray line ends between requests
        const QList<QByteArray> premiere = texte->split(' ');
        if (premiere.size() != 3 || premiere[0].isEmpty() || !premiere[2].startsWith("HTTP/1.")) return {.refus = 400};
        _requete.methode = premiere[0];
        const QByteArray cible = premiere[1];
        const auto interrogation = cible.indexOf('?');
        _requete.chemin = QUrl::fromPercentEncoding(interrogation < 0 ? cible : cible.left(interrogation));
        if (interrogation >= 0) _requete.requete = QUrlQuery(QString::fromUtf8(cible.mid(interrogation + 1)));
        _fermerApres = premiere[2] == "HTTP/1.0";
        _teteLue = 0;
        _lignes = 0;
        _etape = Etape::entetes;
        break;
      }
      case Etape::entetes:
      case Etape::trailers: {
        const auto texte = ligne(kLigneMax, tropLongue);
        if (tropLongue) return {.refus = 431};
        if (!texte) return {};
        if (texte->isEmpty()) {
          if (_etape == Etape::trailers) return {.complete = true};
          const Avancee debut = commencerCorps();
          if (debut.refus != 0 || debut.complete) return debut;
          break;
        }
        _teteLue += texte->size() + 2;
        if (++_lignes > kEntetesMax || _teteLue > kTeteMax) return {.refus = 431};
        const auto deuxPoints = texte->indexOf(':');
        // A folded line (leading space) or a line without a name is not a header.
        if (deuxPoints <= 0 || texte->front() == ' ' || texte->front() == '\t') return {.refus = 400};
        if (_etape == Etape::entetes) {
          _requete.entetes.append(Entetes::value_type{texte->left(deuxPoints).trimmed(), texte->mid(deuxPoints + 1).trimmed()});
        }
        break;
      }
      case Etape::corps:
      case Etape::morceau: {
        const qsizetype pris = std::min<qint64>(_reste, _tampon.size());
        _requete.corps += _tampon.left(pris);
        _tampon.remove(0, pris);
        _reste -= pris;
        if (_reste > 0) return {};
        if (_etape == Etape::corps) return {.complete = true};
        _etape = Etape::finMorceau;
        break;
      }
      case Etape::finMorceau: {
        if (_tampon.size() < 2) return {};
        if (!_tampon.startsWith("\r\n")) return {.refus = 400};
        _tampon.remove(0, 2);
        _etape = Etape::tailleMorceau;
        break;
      }
      case Etape::tailleMorceau: {
        const auto texte = ligne(kLigneMorceauMax, tropLongue);
        if (tropLongue) return {.refus = 400};
        if (!texte) return {};
        QByteArray taille = texte->split(';').value(0).trimmed();
        if (!chiffres(taille, 16)) return {.refus = 400};
        while (taille.size() > 1 && taille.startsWith('0')) taille.remove(0, 1);
        // Past 8 hex digits the size is already beyond any body accepted.
        const qint64 octets = taille.size() > 8 ? kCorpsMax + 1 : taille.toLongLong(nullptr, 16);
        if (octets > kCorpsMax - _requete.corps.size()) return {.refus = 413};
        if (!_limites.prendre(octets)) return {.refus = 503};
        _pris += octets;
        if (octets == 0) {
          _teteLue = 0;
          _lignes = 0;
          _etape = Etape::trailers;
        } else {
          _reste = octets;
          _etape = Etape::morceau;
        }
        break;
      }
    }
  }
}

// Chooses how the body is framed once the head is read: chunked, a length, or none.
Connexion::Avancee Connexion::commencerCorps() {
  for (const QByteArray& option : jetons(_requete.entetes, "Connection")) {
    if (option.compare("close", Qt::CaseInsensitive) == 0) _fermerApres = true;
    if (option.compare("keep-alive", Qt::CaseInsensitive) == 0) _fermerApres = false;
  }
  const QList<QByteArray> codages = jetons(_requete.entetes, "Transfer-Encoding");
  const QList<QByteArray> longueurs = jetons(_requete.entetes, "Content-Length");
  if (!codages.isEmpty()) {
    // Only chunked is understood; a length beside it could be read two ways, so neither is.
    if (codages.size() != 1 || codages[0].compare("chunked", Qt::CaseInsensitive) != 0 || !longueurs.isEmpty()) {
      return {.refus = 400};
    }
    _etape = Etape::tailleMorceau;
    return {};
  }
  if (longueurs.isEmpty()) return {.complete = true};
  // Several lengths are accepted only when they all say the same.
  for (const QByteArray& longueur : longueurs) {
    if (!chiffres(longueur, 10) || longueur != longueurs[0]) return {.refus = 400};
  }
  QByteArray chiffresUtiles = longueurs[0];
  while (chiffresUtiles.size() > 1 && chiffresUtiles.startsWith('0')) chiffresUtiles.remove(0, 1);
  if (chiffresUtiles.size() > 9) return {.refus = 413};
  _reste = chiffresUtiles.toLongLong();
  if (_reste > kCorpsMax) return {.refus = 413};
  if (_reste == 0) return {.complete = true};
  if (!_limites.prendre(_reste)) return {.refus = 503};
  _pris = _reste;
  _requete.corps.reserve(_reste);
  _etape = Etape::corps;
  return {};
}

void Connexion::refuser(int statut) {
  Reponse reponse = statut == 503 ? occupe()
                                  : Reponse::json(statut, R"({"ok":false,"erreur":"requete","message":"Requête invalide."})");
  reponse.sansLongueur = true;  // and the connection closes after it
  _refusee = true;
  _occupe = true;
  _inactivite.stop();
  _tampon.clear();
  _requete = Requete();
  rendreCorps();
  envoyer(reponse);
}

void Connexion::envoyer(const Reponse& reponse) {
  QByteArray entete = tete(reponse);
  QByteArray corps = reponse.corps;
  if (reponse.sansLongueur || _fermerApres) entete += "Connection: close\r\n";
  if (reponse.sansLongueur) {
    // the body ends when the connection closes
  } else if (reponse.morcele) {
    entete += "Transfer-Encoding: chunked\r\n";
    corps = encoderMorcele(corps);
  } else {
    entete += "Content-Length: " + QByteArray::number(corps.size()) + "\r\n";
  }
  entete += "\r\n";
  QByteArray tout = entete + corps;

  const bool fautive = reponse.faute != Reponse::Faute::aucune;
  if (fautive) {
    qint64 limite = reponse.octets;
    if (reponse.octetsCorps >= 0) limite = entete.size() + reponse.octetsCorps;
    // A cut by default comes inside the status line, so the client has seen the reply begin.
    if (limite < 0) limite = reponse.faute == Reponse::Faute::couper ? 12 : 0;
    tout = tout.left(limite);
  }

  const Reponse::Faute faute = reponse.faute;
  const bool fermer = reponse.sansLongueur || faute == Reponse::Faute::couper;
  auto fin = [this, faute, fermer] {
    if (!_socket) return;
    if (fermer) {
      _socket->disconnectFromHost();
      return;
    }
    if (faute == Reponse::Faute::tenir) return;  // held until the client gives up
    if (_fermerApres) {
      _socket->disconnectFromHost();
      return;
    }
    attendreClient();
  };
  const qint64 gouttes = reponse.gouttes;
  const int intervalle = reponse.intervalleMs;
  auto ecrire = [this, tout, gouttes, intervalle, fin] {
    if (!_socket) return;
    if (gouttes > 0) {
      ecrireEnGouttes(tout, gouttes, intervalle, fin);
    } else {
      _socket->write(tout);
      fin();
    }
  };
  if (reponse.retardMs > 0) {
    QTimer::singleShot(reponse.retardMs, this, ecrire);
  } else {
    ecrire();
  }
}

void Connexion::ecrireEnGouttes(QByteArray reste, qint64 gouttes, int intervalleMs, std::function<void()> fin) {
  if (!_socket) return;
  _socket->write(reste.left(gouttes));
  reste.remove(0, gouttes);
  if (reste.isEmpty()) {
    fin();
    return;
  }
  QTimer::singleShot(intervalleMs, this, [this, reste, gouttes, intervalleMs, fin] {
    ecrireEnGouttes(reste, gouttes, intervalleMs, fin);
  });
}
