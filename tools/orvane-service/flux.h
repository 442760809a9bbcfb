#pragma once

#include <httplib.h>

#include <QByteArray>
#include <array>
#include <chrono>

class Limites;

// One client connection's socket as the HTTP library reads and writes it. The library bounds
// neither a request's time nor its lines, so every byte it reads passes here first: the head must
// arrive within the delay of its first byte and keep within its bounds, a body must arrive at a
// least rate, and a chunked body's framing is checked as it goes (its trailer fields, which the
// library cannot read, are dropped). Past a bound the read fails and `refus()` tells the status
// owed to the client; past a deadline it fails with `expire()`.
class Flux : public httplib::Stream {
 public:
  using Horloge = std::chrono::steady_clock;
  static constexpr qint64 kDebitMinimal = 64 * 1024;  // bytes a second of a body, after the delay
  static constexpr qint64 kCorpsMax = 16 * 1024 * 1024;  // a request's body, once decoded

  Flux(int prise, std::chrono::milliseconds delai, Limites& limites);
  ~Flux() override;
  Flux(const Flux&) = delete;
  Flux& operator=(const Flux&) = delete;

  // Waits up to the delay for the next request to begin; false when it did not or the client left.
  bool attendreRequete();
  // After the head: the body that follows, announced by its length or chunked. A status when it is
  // refused at once (past the body bound, or no room among all bodies), else 0.
  int attendreCorps(qint64 longueur);
  int attendreCorpsMorcele();
  // Ends the request: its body's share of the limits goes back.
  void finirRequete();

  int refus() const { return _refus; }
  void refuser(int statut);
  bool expire() const { return _expire; }
  // What the library writes from now until the next request is dropped: the reply went out as is.
  void taire() { _muet = true; }
  bool ecrire(const QByteArray& octets);
  // Waits `ms`, or less when the connection goes; false when it went.
  bool patienter(int ms) const;
  // Keeps the connection until the client closes it (or the server stops), dropping what it sends.
  void tenir() const;
  // Ends the connection without a reset: no more bytes go out, and what the client still sends is
  // read for a moment, so that it reads the last reply before the connection closes.
  void clore();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return _prise; }

 private:
  enum class Etape { attente, tete, corps, tailleMorceau, morceau, finMorceau, trailers, traitement };

  Horloge::time_point echeance() const;
  ssize_t remplir();
  // Whether the byte goes on to the library; sets `_refus` when it breaks a bound.
  bool observer(char c);
  bool observerTete(char c);
  bool observerMorcele(char c);
  void prendreMorceau();
  void finirCorps();

  int _prise;
  std::chrono::milliseconds _delai;
  Limites& _limites;

  std::array<char, 16 * 1024> _tampon{};
  size_t _lu = 0;     // bytes of `_tampon` already handed on
  size_t _recu = 0;   // bytes in `_tampon`
  QByteArray _aLivrer;  // bytes owed to the library before the buffer's (the end of the trailers)

  Etape _etape = Etape::attente;
  Horloge::time_point _debut;  // of the head, or of the body
  qint64 _octetsCorps = 0;     // body bytes received so far
  qint64 _reste = 0;           // bytes of the body, or of the chunk, still awaited
  qint64 _pris = 0;            // body bytes taken from the limits
  QByteArray _ligne;           // the line being read: of the head, of a chunk size, of the trailers
  qsizetype _teteLue = 0;      // head (or trailer) bytes read so far
  int _lignes = 0;             // head (or trailer) lines read so far
  int _refus = 0;
  bool _expire = false;
  bool _muet = false;
};
