/*
 * Feeds the HTTP library from a fixed buffer, through a state machine whose stage is _etape.
 * attendreRequete opens the head stage; read then refills the buffer with remplir and shows head
 * and framing bytes to observer one by one, while body bytes are copied in blocks. Once the head
 * ends, attendreCorps or attendreCorpsMorcele must set the framing before a body byte is read.
 * finirRequete comes before the next request, so that _pris starts again from zero. _refus and
 * _expire stay set once raised and make read and write fail, while ecrire still sends, which lets
 * a refusal go out.
 */
#include "flux.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "http.h"

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

// Bounds of one request: whatever a client sends past them is refused, never buffered. A head line
// keeps within 8 KiB with its line end, as the library's own bound has it.
constexpr qsizetype kLigneMax = 8 * 1024 - 2;      // the request line, and each header line
constexpr qsizetype kTeteMax = 64 * 1024;          // all header lines together (trailers too)
constexpr int kEntetesMax = 100;                   // header lines (trailer lines too)
constexpr qsizetype kLigneMorceauMax = 1024;       // a chunk-size line, extensions included
// How long a closing connection still reads what its client sends, so that the client reads the
// last reply rather than a reset.
constexpr milliseconds kCloture{1000};

bool hexadecimal(const QByteArray& texte) {
  return !texte.isEmpty() && std::all_of(texte.begin(), texte.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Gives the events found, 0 when the delay ran out, or -1 on failure. The end is fixed once, so a
// signal that interrupts poll does not lengthen the wait. POLLERR and POLLHUP can come back
// without being asked for.
int attendre(int prise, short evenements, milliseconds delai) {
  const auto fin = Flux::Horloge::now() + delai;
  while (true) {
    const auto reste = duration_cast<milliseconds>(fin - Flux::Horloge::now()).count();
    pollfd attente{prise, evenements, 0};
    const int r = ::poll(&attente, 1, static_cast<int>(std::clamp<long long>(reste, 0, INT_MAX)));
    if (r >= 0 || errno != EINTR) return r > 0 ? attente.revents : r;
  }
}

// For another address family the text stays empty and the port keeps the caller's value.
void adresse(const sockaddr_storage& sa, std::string& ip, int& port) {
  char texte[INET6_ADDRSTRLEN] = {};
  if (sa.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &v4.sin_addr, texte, sizeof texte);
    port = ntohs(v4.sin_port);
  } else if (sa.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(sa);
    inet_ntop(AF_INET6, &v6.sin6_addr, texte, sizeof texte);
    port = ntohs(v6.sin6_port);
  }
  ip = texte;
}

}  // namespace

Flux::Flux(int prise, std::chrono::milliseconds delai, Limites& limites)
    : _prise(prise), _delai(delai), _limites(limites) {}

// A connection dropped in the middle of a body still gives back its share of the limits. After a
// normal end _pris is already 0, so nothing is given back twice.
Flux::~Flux() {
  finirRequete();
  ::close(_prise);
}

bool Flux::attendreRequete() {
  _muet = false;
  // Bytes left in the buffer already belong to the next request, and poll would not see them.
  if (_lu == _recu && attendre(_prise, POLLIN, _delai) <= 0) return false;
  _etape = Etape::tete;
  _debut = Horloge::now();
  _ligne.clear();
  _lignes = 0;
  _teteLue = 0;
  _octetsCorps = 0;
  return true;
}

int Flux::attendreCorps(qint64 longueur) {
  if (longueur > kCorpsMax) return 413;
  if (longueur == 0) return 0;
  // A refusal here leaves _pris at 0, so finirRequete returns only what was really taken.
  if (!_limites.prendre(longueur)) return 503;
  _pris = longueur;
  _reste = longueur;
  _etape = Etape::corps;
  _debut = Horloge::now();
  return 0;
}

// Nothing is taken from the limits yet: the total is unknown, and prendreMorceau takes each
// chunk's size as it is announced.
int Flux::attendreCorpsMorcele() {
  _etape = Etape::tailleMorceau;
  _ligne.clear();
  _debut = Horloge::now();
  return 0;
}

void Flux::finirRequete() {
  _limites.rendre(_pris);
  _pris = 0;
  _etape = Etape::attente;
}

// Only the stage changes; the bytes taken from the limits stay counted until finirRequete.
void Flux::finirCorps() { _etape = Etape::traitement; }

void Flux::refuser(int statut) {
  // The first status wins, so a later breach cannot change the reply owed.
  if (_refus == 0) _refus = statut;
}

// A head has one fixed deadline, while a body's moves with the bytes received: after 128 KiB at 64
// KiB a second, it is the start plus the delay plus 2000 ms.
Flux::Horloge::time_point Flux::echeance() const {
  switch (_etape) {
    case Etape::tete:
      return _debut + _delai;
    case Etape::corps:
    case Etape::tailleMorceau:
    case Etape::morceau:
    case Etape::finMorceau:
    case Etape::trailers:
      // Each byte of the body buys the time it takes at the least rate.
      return _debut + _delai + milliseconds(_octetsCorps * 1000 / kDebitMinimal);
    case Etape::attente:
    case Etape::traitement:
      break;
  }
  return Horloge::now() + _delai;
}

// Called only once the buffer is used up, as it starts by emptying it. Returns the bytes received,
// 0 when the client closed its side, or -1 on an error or a passed deadline.
ssize_t Flux::remplir() {
  _lu = 0;
  _recu = 0;
  while (true) {
    const auto reste = duration_cast<milliseconds>(echeance() - Horloge::now());
    if (reste.count() <= 0) {
      _expire = true;
      return -1;
    }
    const int pret = attendre(_prise, POLLIN, reste);
    if (pret < 0) return -1;
    // Back to the deadline test, the one place that sets _expire; a plain socket error leaves it
    // false.
    if (pret == 0) continue;
    const ssize_t n = ::recv(_prise, _tampon.data(), _tampon.size(), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n > 0) _recu = static_cast<size_t>(n);
    return n;
  }
}

ssize_t Flux::read(char* ptr, size_t size) {
  while (true) {
    if (_refus != 0 || _expire) return -1;
    if (!_aLivrer.isEmpty()) {
      const auto n = std::min<qsizetype>(static_cast<qsizetype>(size), _aLivrer.size());
      std::memcpy(ptr, _aLivrer.constData(), static_cast<size_t>(n));
      _aLivrer.remove(0, n);
      return n;
    }
    if (_lu == _recu) {
      const ssize_t n = remplir();
      if (n <= 0) return n;
    }
    size_t donnes = 0;
    // The loop also stops when _aLivrer is filled, or bytes further on in the buffer would
    // overtake the ones owed.
    while (donnes < size && _lu < _recu && _refus == 0 && _aLivrer.isEmpty()) {
      if (_etape == Etape::corps || _etape == Etape::morceau) {
        // The body's own bytes go on as they are.
        const auto n = std::min<qint64>({static_cast<qint64>(size - donnes), static_cast<qint64>(_recu - _lu), _reste});
        std::memcpy(ptr + donnes, _tampon.data() + _lu, static_cast<size_t>(n));
        donnes += static_cast<size_t>(n);
        _lu += static_cast<size_t>(n);
        _octetsCorps += n;
        _reste -= n;
        if (_reste == 0) {
          if (_etape == Etape::corps) {
            finirCorps();
          } else {
            _etape = Etape::finMorceau;
          }
        }
        continue;
      }
      const char c = _tampon[_lu++];
      // Size lines, chunk ends and trailers count as body bytes too, so they also push the
      // deadline back.
      if (_etape != Etape::tete && _etape != Etape::attente && _etape != Etape::traitement) ++_octetsCorps;
      if (observer(c)) ptr[donnes++] = c;
    }
    // Bytes already copied in this call are given up with the refusal.
    if (_refus != 0) return -1;
    // A count of 0 is not returned here, since it would read as the end of the connection.
    if (donnes > 0) return static_cast<ssize_t>(donnes);
    // Every byte read was held back (trailer fields): read on, or hand over the bytes owed.
  }
}

bool Flux::observer(char c) {
  switch (_etape) {
    case Etape::tete:
      return observerTete(c);
    case Etape::tailleMorceau:
    case Etape::finMorceau:
    case Etape::trailers:
      return observerMorcele(c);
    case Etape::corps:
    case Etape::morceau:
    case Etape::attente:
    case Etape::traitement:
      break;
  }
  return true;
}

bool Flux::observerTete(char c) {
  if (c == '\n') {
    // A blank line ends the head only after a first line; before that it counts as the request
    // line itself.
    if (_ligne == "\r" && _lignes > 0) {
      _etape = Etape::traitement;  // the head is whole; its body comes once it is framed
      return true;
    }
    // A folded line (leading space) is not a header.
    if (_lignes > 0 && (_ligne.startsWith(' ') || _ligne.startsWith('\t'))) refuser(400);
    // The request line is counted as well, hence the 1 added: 101 lines pass, the 102nd is
    // refused.
    if (++_lignes > kEntetesMax + 1) refuser(431);
    _ligne.clear();
    return true;
  }
  _ligne += c;
  if (_lignes > 0) ++_teteLue;
  // Tested at each byte, so an endless line is stopped one byte past its bound.
  if (_ligne.size() > kLigneMax) refuser(_lignes == 0 ? 414 : 431);
  if (_teteLue > kTeteMax) refuser(431);
  return true;
}

bool Flux::observerMorcele(char c) {
  if (_etape == Etape::finMorceau) {
    // _ligne is empty on entry, as prendreMorceau cleared it, and serves to remember the CR.
    // Anything but CR then LF after a chunk's data is refused.
    if (c == '\r' && _ligne.isEmpty()) {
      _ligne += c;
    } else if (c == '\n' && _ligne == "\r") {
      _ligne.clear();
      _etape = Etape::tailleMorceau;
    } else {
      refuser(400);
    }
    return true;
  }
  if (_etape == Etape::trailers) {
    // Trailer fields are read within the head's bounds and dropped; the blank line that ends the
    // body goes on.
    if (c != '\n') {
      _ligne += c;
      if (_ligne.size() > kLigneMax || ++_teteLue > kTeteMax) refuser(431);
      return false;
    }
    if (_ligne == "\r") {
      // The fields were held back, so the library sees the zero chunk followed directly by this
      // blank line.
      _aLivrer = "\r\n";
      finirCorps();
    } else if (++_lignes > kEntetesMax) {
      refuser(431);
    }
    _ligne.clear();
    return false;
  }
  if (c != '\n') {
    _ligne += c;
    if (_ligne.size() > kLigneMorceauMax) refuser(400);
    return true;
  }
  prendreMorceau();
  return true;
}

// A chunk-size line is whole: its size, within what one body and all bodies together may hold.
void Flux::prendreMorceau() {
  if (!_ligne.endsWith('\r')) {
    refuser(400);
    return;
  }
  // Extensions are cut off before the size is read: "1A;x=1" gives "1A", or 26 bytes.
  QByteArray taille = _ligne.chopped(1).split(';').value(0).trimmed();
  _ligne.clear();
  if (!hexadecimal(taille)) {
    refuser(400);
    return;
  }
  while (taille.size() > 1 && taille.startsWith('0')) taille.remove(0, 1);
  // Past 8 hex digits the size is already beyond any body accepted.
  const qint64 octets = taille.size() > 8 ? kCorpsMax + 1 : taille.toLongLong(nullptr, 16);
  // _pris holds the chunks before this one, so the bound is on the whole body: after 10 MiB, a
  // chunk of 7 MiB exceeds the 6 MiB left.
  if (octets > kCorpsMax - _pris) {
    refuser(413);
    return;
  }
  if (!_limites.prendre(octets)) {
    refuser(503);
    return;
  }
  _pris += octets;
  if (octets == 0) {
    // The head's counters serve again for the trailers, which get the full bounds.
    _teteLue = 0;
    _lignes = 0;
    _etape = Etape::trailers;
  } else {
    _reste = octets;
    _etape = Etape::morceau;
  }
}

bool Flux::ecrire(const QByteArray& octets) {
  qsizetype ecrit = 0;
  while (ecrit < octets.size()) {
    // The delay starts again before each send, so a slow client is kept as long as it takes some
    // bytes within it.
    const int pret = attendre(_prise, POLLOUT, _delai);
    if (pret <= 0 || (pret & (POLLERR | POLLHUP)) != 0) return false;
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process; MSG_DONTWAIT leaves all waiting to poll.
    const ssize_t n = ::send(_prise, octets.constData() + ecrit, static_cast<size_t>(octets.size() - ecrit),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return false;
    ecrit += n;
  }
  return true;
}

ssize_t Flux::write(const char* ptr, size_t size) {
  if (_refus != 0 || _expire) return -1;
  // Claims success, so the library does not take the dropped bytes for a failed connection.
  if (_muet) return static_cast<ssize_t>(size);
  return ecrire(QByteArray::fromRawData(ptr, static_cast<qsizetype>(size))) ? static_cast<ssize_t>(size) : -1;
}

bool Flux::patienter(int ms) const {
  // With no event asked, only the connection's end wakes the wait.
  return attendre(_prise, 0, milliseconds(ms)) == 0;
}

void Flux::tenir() const {
  std::array<char, 4096> rebut{};
  // A shutdown of the socket from another thread also wakes this wait, and recv then returns 0.
  while (attendre(_prise, POLLIN, milliseconds(INT_MAX)) > 0) {
    const ssize_t n = ::recv(_prise, rebut.data(), rebut.size(), 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

void Flux::clore() {
  ::shutdown(_prise, SHUT_WR);
  std::array<char, 4096> rebut{};
  // One end for the whole drain: a client that keeps sending cannot hold the connection longer.
  const auto fin = Horloge::now() + kCloture;
  while (true) {
    const auto reste = duration_cast<milliseconds>(fin - Horloge::now());
    if (reste.count() <= 0 || attendre(_prise, POLLIN, reste) <= 0) return;
    const ssize_t n = ::recv(_prise, rebut.data(), rebut.size(), 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

bool Flux::is_readable() const {
  // Bytes already taken off the socket are invisible to poll, so they are looked at first.
  if (_lu < _recu || !_aLivrer.isEmpty()) return true;
  const auto reste = duration_cast<milliseconds>(echeance() - Horloge::now());
  return reste.count() > 0 && attendre(_prise, POLLIN, reste) > 0;
}

bool Flux::is_writable() const { return attendre(_prise, POLLOUT, _delai) > 0; }

void Flux::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage sa{};
  socklen_t taille = sizeof sa;
  // On failure ip and port are left as the caller set them.
  if (::getpeername(_prise, reinterpret_cast<sockaddr*>(&sa), &taille) == 0) adresse(sa, ip, port);
}

void Flux::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage sa{};
  socklen_t taille = sizeof sa;
  if (::getsockname(_prise, reinterpret_cast<sockaddr*>(&sa), &taille) == 0) adresse(sa, ip, port);
}
