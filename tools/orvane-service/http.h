#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

using Entetes = QList<QPair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct Partie {
  QString nom;
  std::optional<QString> fichier;  // the part's file name, when it has one
  QByteArray type;                 // its content type, "" when none
  QByteArray contenu;
};

// One HTTP request as received.
struct Requete {
  QByteArray methode;
  QString chemin;  // decoded path, without the query
  QUrlQuery requete;
  Entetes entetes;
  QByteArray corps;                         // the body, unless it is multipart/form-data
  std::optional<QList<Partie>> formulaire;  // the parts of a multipart/form-data body

  QByteArray entete(const QByteArray& nom) const;  // case-insensitive; "" when absent
  // The parts of a multipart/form-data body; none when the body is not one.
  const std::optional<QList<Partie>>& parties() const { return formulaire; }
};

// One reply, with the ways a test can make it go wrong on the wire.
struct Reponse {
  int statut = 200;
  Entetes entetes;
  QByteArray corps;

  enum class Faute { aucune, tenir, couper };
  Faute faute = Faute::aucune;
  qint64 octets = -1;       // bytes of the whole reply written before the fault; -1: the default
  qint64 octetsCorps = -1;  // or: the head and this many bytes of the body
  int retardMs = 0;         // wait before the first byte
  bool morcele = false;     // chunked transfer coding in place of Content-Length
  bool sansLongueur = false;  // neither: the body ends when the connection closes
  qint64 gouttes = 0;         // when above 0, written this many bytes at a time...
  int intervalleMs = 0;       // ...with this pause between them

  static Reponse json(int statut, const QByteArray& texte);
  void poserEntete(const QByteArray& nom, const QByteArray& valeur);
  // Whether it is delivered in some way of its own rather than as a plain reply.
  bool livraisonPropre() const;
  // The whole reply as bytes on the wire, framed as asked; `fermer` adds "Connection: close".
  QByteArray octetsSurLeFil(bool fermer) const;
};

// What all connections together may hold, so that the service's memory has a bound whatever its
// clients do: so many connections at once, and so many bytes of request bodies being received.
// Shared by the connections' threads.
class Limites {
 public:
  static constexpr int kConnexionsMax = 60;
  static constexpr qint64 kCorpsTotalMax = 64 * 1024 * 1024;
  // Connections turned away that are still told so (they close within a second).
  static constexpr int kRefusMax = 64;

  bool ouvrir();  // false when kConnexionsMax are open
  void fermer();
  bool prendre(qint64 octets);  // false when the bodies would pass kCorpsTotalMax
  void rendre(qint64 octets);
  bool refuser();  // false when kRefusMax refusals are still under way
  void refusFini();

 private:
  std::mutex _verrou;
  int _connexions = 0;
  qint64 _octets = 0;
  int _refus = 0;
};

// A loopback HTTP/1.1 server that hands each request to `repondre`, one at a time, and writes the
// reply with its faults. The system's HTTP library reads and writes the messages; around it, every
// connection gets `delai` to begin each request and again to send its whole head, and a body must
// then keep up a least rate; a slower client is closed. A client past the Limites gets 503.
class ServeurHttp {
 public:
  using Repondeur = std::function<Reponse(const Requete&)>;
  static constexpr int kInactiviteMs = 15000;

  explicit ServeurHttp(Repondeur repondre, int inactiviteMs = kInactiviteMs);
  ~ServeurHttp();
  ServeurHttp(const ServeurHttp&) = delete;
  ServeurHttp& operator=(const ServeurHttp&) = delete;

  bool ecouter(quint16 port);  // on 127.0.0.1; 0: any free port
  quint16 port() const { return _port; }

  class Moteur;

 private:
  std::unique_ptr<Moteur> _moteur;
  quint16 _port = 0;
};
