#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <functional>
#include <optional>

class QTcpSocket;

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
  QByteArray corps;

  QByteArray entete(const QByteArray& nom) const;  // case-insensitive; "" when absent
  // The parts of a multipart/form-data body; none when the body is not one or cannot be read.
  std::optional<QList<Partie>> parties() const;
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
};

// What all connections together may hold, so that the service's memory has a bound whatever its
// clients do: so many connections at once, and so many bytes of request bodies being received.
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
  int _connexions = 0;
  qint64 _octets = 0;
  int _refus = 0;
};

// A loopback HTTP/1.1 server (keep-alive, Content-Length or chunked bodies) that hands each request
// to `repondre` and writes the reply with its faults. A connection that sends nothing for
// `inactiviteMs` while the server waits for it is closed. A client past the Limites gets 503.
class ServeurHttp : public QObject {
  Q_OBJECT

 public:
  using Repondeur = std::function<Reponse(const Requete&)>;
  static constexpr int kInactiviteMs = 15000;

  explicit ServeurHttp(Repondeur repondre, int inactiviteMs = kInactiviteMs, QObject* parent = nullptr);
  bool ecouter(const QHostAddress& adresse, quint16 port);
  quint16 port() const { return _serveur.serverPort(); }

 private:
  void accueillir();
  void renvoyer(QTcpSocket* socket);

  Repondeur _repondre;
  int _inactiviteMs;
  Limites _limites;  // before the server: the connections it owns give their share back to it
  QTcpServer _serveur;
};

// One client connection: requests one after the other, as HTTP/1.1 without pipelining. The request
// is read piece by piece as it arrives, and every piece has a bound, so a client can make the server
// hold at most one request line or header line and one body of the largest size accepted.
class Connexion : public QObject {
  Q_OBJECT

 public:
  Connexion(QTcpSocket* socket, ServeurHttp::Repondeur repondre, int inactiviteMs, Limites& limites);
  ~Connexion() override;

 private:
  enum class Etape { ligneRequete, entetes, corps, tailleMorceau, morceau, finMorceau, trailers };
  // What reading the buffer gave: a complete request, more bytes needed, or the refusal's status.
  struct Avancee {
    bool complete = false;
    int refus = 0;
  };

  void lire();
  Avancee avancer();
  Avancee commencerCorps();
  std::optional<QByteArray> ligne(qsizetype max, bool& tropLongue);
  void envoyer(const Reponse& reponse);
  void ecrireEnGouttes(QByteArray reste, qint64 gouttes, int intervalleMs, std::function<void()> fin);
  void refuser(int statut);
  void attendreClient();

  void rendreCorps();

  QPointer<QTcpSocket> _socket;
  ServeurHttp::Repondeur _repondre;
  Limites& _limites;
  qint64 _pris = 0;  // body bytes of the request being read, taken from the limits
  QTimer _inactivite;
  QByteArray _tampon;
  bool _occupe = false;
  bool _refusee = false;
  bool _fermerApres = false;  // the client asked for the connection to close after this reply

  Etape _etape = Etape::ligneRequete;
  Requete _requete;  // the request being read
  qint64 _reste = 0;  // body or chunk bytes still awaited
  qsizetype _teteLue = 0;  // bytes of head (or trailers) read so far
  int _lignes = 0;  // header (or trailer) lines read so far
};
