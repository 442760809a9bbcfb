#include "http.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

#include "flux.h"

namespace {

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

// The comma-separated tokens of every header named `nom`, trimmed.
QList<QByteArray> jetons(const httplib::Headers& entetes, const std::string& nom) {
  QList<QByteArray> liste;
  const auto [debut, fin] = entetes.equal_range(nom);
  for (auto it = debut; it != fin; ++it) {
    for (const QByteArray& jeton : QByteArray::fromStdString(it->second).split(',')) liste.append(jeton.trimmed());
  }
  return liste;
}

bool chiffres(const QByteArray& texte) {
  return !texte.isEmpty() && std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The reply of a client turned away for want of room; it may come back in a moment.
Reponse occupe() {
  Reponse reponse = Reponse::json(
      503, R"({"ok":false,"erreur":"occupe","message":"Le service est occupé. Réessayez dans un instant."})");
  reponse.poserEntete("Retry-After", "1");
  return reponse;
}

// The reply to a request refused before it was read whole; the connection closes after it.
QByteArray refus(int statut) {
  Reponse reponse = statut == 503 ? occupe()
                                  : Reponse::json(statut, R"({"ok":false,"erreur":"requete","message":"Requête invalide."})");
  reponse.sansLongueur = true;
  return reponse.octetsSurLeFil(true);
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

// Headers the library adds to a request on its own; the client did not send them.
bool ajouteParLaBibliotheque(const std::string& nom) {
  return nom == "REMOTE_ADDR" || nom == "REMOTE_PORT" || nom == "LOCAL_ADDR" || nom == "LOCAL_PORT";
}

}  // namespace

QByteArray Requete::entete(const QByteArray& nom) const {
  for (const auto& [cle, valeur] : entetes) {
    if (cle.compare(nom, Qt::CaseInsensitive) == 0) return valeur;
  }
  return {};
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

bool Reponse::livraisonPropre() const {
  return faute != Faute::aucune || retardMs > 0 || morcele || sansLongueur || gouttes > 0;
}

QByteArray Reponse::octetsSurLeFil(bool fermer) const {
  QByteArray tete = "HTTP/1.1 " + QByteArray::number(statut) + ' ' + raison(statut) + "\r\n";
  for (const auto& [nom, valeur] : entetes) tete += nom + ": " + valeur + "\r\n";
  if (sansLongueur || fermer) tete += "Connection: close\r\n";
  QByteArray contenu = corps;
  if (sansLongueur) {
    // the body ends when the connection closes
  } else if (morcele) {
    tete += "Transfer-Encoding: chunked\r\n";
    contenu = encoderMorcele(corps);
  } else {
    tete += "Content-Length: " + QByteArray::number(corps.size()) + "\r\n";
  }
  return tete + "\r\n" + contenu;
}

bool Limites::ouvrir() {
  const std::lock_guard verrou(_verrou);
  if (_connexions >= kConnexionsMax) return false;
  ++_connexions;
  return true;
}

void Limites::fermer() {
  const std::lock_guard verrou(_verrou);
  --_connexions;
}

bool Limites::prendre(qint64 octets) {
  const std::lock_guard verrou(_verrou);
  if (octets > kCorpsTotalMax - _octets) return false;
  _octets += octets;
  return true;
}

void Limites::rendre(qint64 octets) {
  const std::lock_guard verrou(_verrou);
  _octets -= octets;
}

bool Limites::refuser() {
  const std::lock_guard verrou(_verrou);
  if (_refus >= kRefusMax) return false;
  ++_refus;
  return true;
}

void Limites::refusFini() {
  const std::lock_guard verrou(_verrou);
  --_refus;
}

// The library's server, whose connections this one serves: each on a thread of its own, through
// a Flux, with the requests handed to `repondre` one at a time.
class ServeurHttp::Moteur : public httplib::Server {
 public:
  Moteur(Repondeur repondre, std::chrono::milliseconds delai);
  ~Moteur() override;
  Moteur(const Moteur&) = delete;
  Moteur& operator=(const Moteur&) = delete;

  int ouvrir(quint16 port);

 private:
  // What follows a reply delivered as the instructions ask.
  enum class Apres { continuer, clore, tenir };

  // One connection's state between the library's calls, on the connection's thread.
  struct Connexion {
    explicit Connexion(Flux& flux) : flux(flux) {}
    Flux& flux;
    Requete requete;    // the request being read
    bool vue = false;   // the library read its head
    bool fermer = false;  // the client asked for the connection to close after this reply
    Apres apres = Apres::continuer;
  };

  // A connection is known while it lives, so that stopping the server can end it.
  class Inscription {
   public:
    Inscription(Moteur& moteur, int prise);
    ~Inscription();
    Inscription(const Inscription&) = delete;
    Inscription& operator=(const Inscription&) = delete;

   private:
    Moteur& _moteur;
    int _prise;
  };

  bool process_and_close_socket(socket_t sock) override;
  void servir(Flux& flux);
  void preparer(Connexion& connexion, httplib::Request& requete);
  int cadrer(Connexion& connexion, httplib::Request& requete);
  void traiter(httplib::Response& reponse, const httplib::ContentReader* lecteur, bool formulaire);
  void livrer(Connexion& connexion, const Reponse& reponse, httplib::Response& sortie);
  void livrerTelle(Connexion& connexion, const Reponse& reponse);

  Repondeur _repondre;
  std::mutex _verrouReponses;
  const std::chrono::milliseconds _delai;
  Limites _limites;
  std::mutex _verrouPrises;
  std::set<int> _prises;
  std::atomic<bool> _arret{false};
  std::atomic<bool> _ecouteFinie{false};
  std::thread _ecoute;

  static constexpr int kRequetesMax = 100;  // on one connection
  static thread_local Connexion* _courante;
};

thread_local ServeurHttp::Moteur::Connexion* ServeurHttp::Moteur::_courante = nullptr;

ServeurHttp::Moteur::Moteur(Repondeur repondre, std::chrono::milliseconds delai)
    : _repondre(std::move(repondre)), _delai(delai) {
  // Every connection has a thread: the ones served, those told to come back, and a few that are
  // being reset; the library takes the pool it is given.
  new_task_queue = [] {
    return std::make_unique<httplib::ThreadPool>(Limites::kConnexionsMax + Limites::kRefusMax + 4).release();
  };
  const auto avecCorps = [this](const httplib::Request& requete, httplib::Response& reponse,
                                const httplib::ContentReader& lecteur) {
    traiter(reponse, &lecteur, requete.is_multipart_form_data());
  };
  const auto sansCorps = [this](const httplib::Request&, httplib::Response& reponse) {
    traiter(reponse, nullptr, false);
  };
  const std::string tout = ".*";
  Get(tout, sansCorps);
  Options(tout, sansCorps);
  Post(tout, avecCorps);
  Put(tout, avecCorps);
  Patch(tout, avecCorps);
  Delete(tout, avecCorps);
  // A request refused once its head is read goes no further: its refusal is written as it is.
  set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    return _courante->flux.refus() != 0 ? HandlerResponse::Handled : HandlerResponse::Unhandled;
  });
  set_keep_alive_timeout(std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(delai).count()));
  set_keep_alive_max_count(kRequetesMax);
  // Lengths past it are refused before the library reads a byte of them; this is its own guard.
  set_payload_max_length(Flux::kCorpsMax);
}

ServeurHttp::Moteur::~Moteur() {
  _arret = true;
  // The library stops only once it listens, which its thread may not have begun yet; and it
  // waits for every connection, which are ended here.
  while (_ecoute.joinable() && !_ecouteFinie) {
    if (is_running() && svr_sock_ != INVALID_SOCKET) stop();
    {
      const std::lock_guard verrou(_verrouPrises);
      for (const int prise : _prises) ::shutdown(prise, SHUT_RDWR);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (_ecoute.joinable()) _ecoute.join();
}

int ServeurHttp::Moteur::ouvrir(quint16 port) {
  const int ouvert = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (ouvert < 0) return -1;
  // The library's queue of connections waiting to be accepted is 5 long: a burst of clients
  // would wait for retransmissions rather than be served or told to come back.
  ::listen(svr_sock_, 128);
  _ecoute = std::thread([this] {
    listen_after_bind();
    _ecouteFinie = true;
  });
  return ouvert;
}

ServeurHttp::Moteur::Inscription::Inscription(Moteur& moteur, int prise) : _moteur(moteur), _prise(prise) {
  const std::lock_guard verrou(_moteur._verrouPrises);
  _moteur._prises.insert(prise);
  if (_moteur._arret) ::shutdown(prise, SHUT_RDWR);
}

ServeurHttp::Moteur::Inscription::~Inscription() {
  const std::lock_guard verrou(_moteur._verrouPrises);
  _moteur._prises.erase(_prise);
}

bool ServeurHttp::Moteur::process_and_close_socket(socket_t sock) {
  Flux flux(sock, _delai, _limites);
  const Inscription inscription(*this, sock);
  if (_limites.ouvrir()) {
    servir(flux);
    _limites.fermer();
  } else if (_limites.refuser()) {
    // Told to come back, then closed; what it sends meanwhile is read and dropped.
    flux.ecrire(occupe().octetsSurLeFil(true));
    flux.clore();
    _limites.refusFini();
  } else {
    const linger aussitot{1, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_LINGER, &aussitot, sizeof aussitot);
  }
  return true;
}

void ServeurHttp::Moteur::servir(Flux& flux) {
  for (int reste = kRequetesMax; reste > 0 && flux.attendreRequete(); --reste) {
    Connexion connexion(flux);
    _courante = &connexion;
    bool fermee = false;
    const bool ecrite = process_request(flux, reste == 1, fermee,
                                        [this, &connexion](httplib::Request& requete) { preparer(connexion, requete); });
    _courante = nullptr;
    if (flux.expire()) return;  // too slow: closed without a word
    if (flux.refus() != 0) {
      flux.ecrire(refus(flux.refus()));
      flux.clore();
      return;
    }
    flux.finirRequete();
    if (connexion.apres == Apres::tenir) {
      flux.tenir();
      return;
    }
    // A head the library refused on its own, after its reply; or the connection's last request.
    if (!connexion.vue || connexion.apres == Apres::clore || fermee || connexion.fermer || reste == 1) {
      flux.clore();
      return;
    }
    if (!ecrite) return;
  }
}

// The head is read: the request as the routes see it, and the body framed and bounded.
void ServeurHttp::Moteur::preparer(Connexion& connexion, httplib::Request& requete) {
  connexion.vue = true;
  Requete& lue = connexion.requete;
  lue.methode = QByteArray::fromStdString(requete.method);
  lue.chemin = QString::fromStdString(requete.path);
  const auto interrogation = requete.target.find('?');
  if (interrogation != std::string::npos) lue.requete = QUrlQuery(QString::fromStdString(requete.target.substr(interrogation + 1)));
  for (const auto& [nom, valeur] : requete.headers) {
    if (!ajouteParLaBibliotheque(nom)) lue.entetes.append({QByteArray::fromStdString(nom), QByteArray::fromStdString(valeur)});
  }

  connexion.fermer = requete.version == "HTTP/1.0";
  for (const QByteArray& option : jetons(requete.headers, "Connection")) {
    if (option.compare("close", Qt::CaseInsensitive) == 0) connexion.fermer = true;
    if (option.compare("keep-alive", Qt::CaseInsensitive) == 0) connexion.fermer = false;
  }
  if (const int statut = cadrer(connexion, requete); statut != 0) connexion.flux.refuser(statut);

  // Bodies go whole and as they are, as the application expects them: no ranges, no compression.
  requete.ranges.clear();
  requete.headers.erase("Accept-Encoding");
}

// How the body is framed: chunked, a length, or none. A status when the request is refused.
int ServeurHttp::Moteur::cadrer(Connexion& connexion, httplib::Request& requete) {
  // The library reads a body for these methods only.
  const bool corpsLu = requete.method == "POST" || requete.method == "PUT" || requete.method == "PATCH" ||
                       requete.method == "DELETE";
  const QList<QByteArray> codages = jetons(requete.headers, "Transfer-Encoding");
  const QList<QByteArray> longueurs = jetons(requete.headers, "Content-Length");
  if (!codages.isEmpty()) {
    // Only chunked is understood; a length beside it could be read two ways, so neither is.
    if (codages.size() != 1 || codages[0].compare("chunked", Qt::CaseInsensitive) != 0 || !longueurs.isEmpty() || !corpsLu) {
      return 400;
    }
    return connexion.flux.attendreCorpsMorcele();
  }
  if (longueurs.isEmpty()) {
    // Without a length there is no body, where the library would read one up to the close.
    if (corpsLu) requete.set_header("Content-Length", "0");
    return 0;
  }
  // Several lengths are accepted only when they all say the same.
  for (const QByteArray& longueur : longueurs) {
    if (!chiffres(longueur) || longueur != longueurs[0]) return 400;
  }
  QByteArray utiles = longueurs[0];
  while (utiles.size() > 1 && utiles.startsWith('0')) utiles.remove(0, 1);
  if (utiles.size() > 9) return 413;
  const qint64 octets = utiles.toLongLong();
  if (octets > 0 && !corpsLu) return 400;
  const int statut = connexion.flux.attendreCorps(octets);
  if (statut == 0) connexion.requete.corps.reserve(octets);
  return statut;
}

void ServeurHttp::Moteur::traiter(httplib::Response& sortie, const httplib::ContentReader* lecteur, bool formulaire) {
  Connexion& connexion = *_courante;
  Requete& requete = connexion.requete;
  if (lecteur != nullptr) {
    bool lu = false;
    if (formulaire) {
      QList<Partie> parties;
      lu = (*lecteur)(
          [&parties](const httplib::MultipartFormData& entete) {
            Partie partie;
            partie.nom = QString::fromStdString(entete.name);
            if (!entete.filename.empty()) partie.fichier = QString::fromStdString(entete.filename);
            partie.type = QByteArray::fromStdString(entete.content_type);
            parties.append(partie);
            return true;
          },
          [&parties](const char* octets, size_t taille) {
            parties.last().contenu.append(octets, static_cast<qsizetype>(taille));
            return true;
          });
      if (lu) requete.formulaire = parties;
    } else {
      lu = (*lecteur)([&requete](const char* octets, size_t taille) {
        requete.corps.append(octets, static_cast<qsizetype>(taille));
        return true;
      });
    }
    if (!lu) {
      if (!connexion.flux.expire()) connexion.flux.refuser(400);
      return;
    }
  }
  Reponse reponse;
  {
    const std::lock_guard verrou(_verrouReponses);
    reponse = _repondre(requete);
  }
  requete = Requete();  // its body is not kept while the reply goes
  livrer(connexion, reponse, sortie);
}

void ServeurHttp::Moteur::livrer(Connexion& connexion, const Reponse& reponse, httplib::Response& sortie) {
  sortie.status = reponse.statut;
  if (reponse.livraisonPropre()) {
    livrerTelle(connexion, reponse);
    connexion.flux.taire();
    return;
  }
  for (const auto& [nom, valeur] : reponse.entetes) sortie.set_header(nom.toStdString(), valeur.toStdString());
  sortie.body.assign(reponse.corps.constData(), static_cast<size_t>(reponse.corps.size()));
}

// A reply with faults or a pace of its own, written byte for byte as asked.
void ServeurHttp::Moteur::livrerTelle(Connexion& connexion, const Reponse& reponse) {
  QByteArray tout = reponse.octetsSurLeFil(connexion.fermer);
  if (reponse.faute != Reponse::Faute::aucune) {
    qint64 limite = reponse.octets;
    if (reponse.octetsCorps >= 0) limite = tout.indexOf("\r\n\r\n") + 4 + reponse.octetsCorps;
    // A cut by default comes inside the status line, so the client has seen the reply begin.
    if (limite < 0) limite = reponse.faute == Reponse::Faute::couper ? 12 : 0;
    tout = tout.left(limite);
  }
  if (reponse.faute == Reponse::Faute::tenir) {
    connexion.apres = Apres::tenir;  // held until the client gives up
  } else if (reponse.sansLongueur || reponse.faute == Reponse::Faute::couper || connexion.fermer) {
    connexion.apres = Apres::clore;
  }

  Flux& flux = connexion.flux;
  if (reponse.retardMs > 0 && !flux.patienter(reponse.retardMs)) return;
  if (reponse.gouttes <= 0) {
    flux.ecrire(tout);
    return;
  }
  for (qsizetype i = 0; i < tout.size(); i += reponse.gouttes) {
    if ((i > 0 && !flux.patienter(reponse.intervalleMs)) || !flux.ecrire(tout.mid(i, reponse.gouttes))) return;
  }
}

ServeurHttp::ServeurHttp(Repondeur repondre, int inactiviteMs)
    : _moteur(std::make_unique<Moteur>(std::move(repondre), std::chrono::milliseconds(inactiviteMs))) {}

ServeurHttp::~ServeurHttp() = default;

bool ServeurHttp::ecouter(quint16 port) {
  const int ouvert = _moteur->ouvrir(port);
  if (ouvert < 0) return false;
  _port = static_cast<quint16>(ouvert);
  return true;
}
