#include "tools/orvane-service/http.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

constexpr qsizetype kTeteMax = 64 * 1024;
constexpr qsizetype kCorpsMax = 16 * 1024 * 1024;

QByteArray raison(int statut) {
  switch (statut) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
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

// Reads a chunked body from `donnees`; none while incomplete, "" with `invalide` set when malformed.
std::optional<QByteArray> lireMorcele(const QByteArray& donnees, qsizetype& consomme, bool& invalide) {
  QByteArray corps;
  qsizetype position = 0;
  while (true) {
    const auto finLigne = donnees.indexOf("\r\n", position);
    if (finLigne < 0) return std::nullopt;
    bool ok = false;
    const qint64 taille = donnees.mid(position, finLigne - position).split(';').value(0).trimmed().toLongLong(&ok, 16);
    if (!ok || taille < 0 || corps.size() + taille > kCorpsMax) {
      invalide = true;
      return QByteArray();
    }
    position = finLigne + 2;
    if (taille == 0) {
      // Trailers end with an empty line.
      const auto fin = donnees.indexOf("\r\n", position);
      if (fin < 0) return std::nullopt;
      if (fin != position) {
        const auto finTrailers = donnees.indexOf("\r\n\r\n", position);
        if (finTrailers < 0) return std::nullopt;
        consomme = finTrailers + 4;
      } else {
        consomme = fin + 2;
      }
      return corps;
    }
    if (donnees.size() < position + taille + 2) return std::nullopt;
    corps += donnees.mid(position, taille);
    position += taille + 2;
  }
}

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

ServeurHttp::ServeurHttp(Repondeur repondre, QObject* parent) : QObject(parent), _repondre(std::move(repondre)) {
  connect(&_serveur, &QTcpServer::newConnection, this, &ServeurHttp::accueillir);
}

bool ServeurHttp::ecouter(const QHostAddress& adresse, quint16 port) { return _serveur.listen(adresse, port); }

void ServeurHttp::accueillir() {
  while (QTcpSocket* socket = _serveur.nextPendingConnection()) {
    // The connection lives as long as its socket, which goes when the client leaves.
    new Connexion(socket, _repondre);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

Connexion::Connexion(QTcpSocket* socket, ServeurHttp::Repondeur repondre)
    : QObject(socket), _socket(socket), _repondre(std::move(repondre)) {
  connect(socket, &QTcpSocket::readyRead, this, &Connexion::lire);
}

void Connexion::lire() {
  if (!_socket) return;
  _tampon += _socket->readAll();
  while (!_occupe && _socket) {
    Requete requete;
    switch (extraire(requete)) {
      case Lecture::incomplete:
        return;
      case Lecture::invalide:
        refuser(400);
        return;
      case Lecture::tropGrande:
        refuser(413);
        return;
      case Lecture::complete:
        _occupe = true;
        envoyer(_repondre(requete));
        break;
    }
  }
}

Connexion::Lecture Connexion::extraire(Requete& requete) {
  const auto finTete = _tampon.indexOf("\r\n\r\n");
  if (finTete < 0) return _tampon.size() > kTeteMax ? Lecture::tropGrande : Lecture::incomplete;
  const QList<QByteArray> lignes = _tampon.left(finTete).split('\n');
  const QList<QByteArray> premiere = lignes.value(0).trimmed().split(' ');
  if (premiere.size() != 3 || !premiere[2].startsWith("HTTP/1.")) return Lecture::invalide;
  requete.methode = premiere[0];
  const QByteArray cible = premiere[1];
  const auto interrogation = cible.indexOf('?');
  requete.chemin = QUrl::fromPercentEncoding(interrogation < 0 ? cible : cible.left(interrogation));
  if (interrogation >= 0) requete.requete = QUrlQuery(QString::fromUtf8(cible.mid(interrogation + 1)));
  for (qsizetype i = 1; i < lignes.size(); ++i) {
    const auto deuxPoints = lignes[i].indexOf(':');
    if (deuxPoints <= 0) return Lecture::invalide;
    requete.entetes.append(Entetes::value_type{lignes[i].left(deuxPoints).trimmed(), lignes[i].mid(deuxPoints + 1).trimmed()});
  }

  const QByteArray donnees = _tampon.mid(finTete + 4);
  if (requete.entete("Transfer-Encoding").toLower().contains("chunked")) {
    qsizetype consomme = 0;
    bool invalide = false;
    const auto corps = lireMorcele(donnees, consomme, invalide);
    if (invalide) return Lecture::tropGrande;
    if (!corps) return Lecture::incomplete;
    requete.corps = *corps;
    _tampon.remove(0, finTete + 4 + consomme);
    return Lecture::complete;
  }
  bool ok = true;
  const QByteArray longueurTexte = requete.entete("Content-Length");
  const qint64 longueur = longueurTexte.isEmpty() ? 0 : longueurTexte.toLongLong(&ok);
  if (!ok || longueur < 0) return Lecture::invalide;
  if (longueur > kCorpsMax) return Lecture::tropGrande;
  if (donnees.size() < longueur) return Lecture::incomplete;
  requete.corps = donnees.left(longueur);
  _tampon.remove(0, finTete + 4 + longueur);
  return Lecture::complete;
}

void Connexion::refuser(int statut) {
  Reponse reponse = Reponse::json(statut, R"({"ok":false,"erreur":"requete","message":"Requête invalide."})");
  reponse.sansLongueur = true;  // and the connection closes after it
  _occupe = true;
  envoyer(reponse);
}

void Connexion::envoyer(const Reponse& reponse) {
  QByteArray tete = "HTTP/1.1 " + QByteArray::number(reponse.statut) + ' ' + raison(reponse.statut) + "\r\n";
  for (const auto& [nom, valeur] : reponse.entetes) tete += nom + ": " + valeur + "\r\n";
  QByteArray corps = reponse.corps;
  if (reponse.sansLongueur) {
    tete += "Connection: close\r\n";
  } else if (reponse.morcele) {
    tete += "Transfer-Encoding: chunked\r\n";
    corps = encoderMorcele(corps);
  } else {
    tete += "Content-Length: " + QByteArray::number(corps.size()) + "\r\n";
  }
  tete += "\r\n";
  QByteArray tout = tete + corps;

  const bool fautive = reponse.faute != Reponse::Faute::aucune;
  if (fautive) {
    qint64 limite = reponse.octets;
    if (reponse.octetsCorps >= 0) limite = tete.size() + reponse.octetsCorps;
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
    _occupe = false;
    if (!_tampon.isEmpty()) QTimer::singleShot(0, this, &Connexion::lire);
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
