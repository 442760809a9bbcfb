// The service's HTTP connections against a raw client: bounded requests, closed connections.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <orvane_capture/native/test_support/real_time_check.h>

namespace {

using Horloge = std::chrono::steady_clock;

// The service started on a free port for one test; gone with the object.
class Service {
 public:
  explicit Service(const std::vector<std::string>& options = {}) {
    const char* programme = std::getenv("ORVANE_SERVICE_PROGRAM");
    if (programme == nullptr) return;
    int sortie[2];
    int entree[2];
    if (pipe(sortie) != 0 || pipe(entree) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // In the sanitized build freed blocks wait in the sanitizer's quarantine (256 MiB) before they
      // are reused, so the peak would measure the sanitizer: without it, the program's own is left
      // (and the sanitizer's shadow of it, an eighth).
      const char* avant = std::getenv("ASAN_OPTIONS");
      const std::string asan = std::string(avant ? avant : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
      setenv("ASAN_OPTIONS", asan.c_str(), 1);
      dup2(sortie[1], STDOUT_FILENO);
      dup2(entree[0], STDIN_FILENO);
      close(sortie[0]);
      close(entree[1]);
      std::vector<std::string> arguments{programme, "--port", "0", "--suivre-entree"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (auto& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(programme, argv.data());
      _exit(127);
    }
    close(sortie[1]);
    close(entree[0]);
    entree_ = entree[1];
    std::string ligne;
    char c = 0;
    pollfd attente{sortie[0], POLLIN, 0};
    while (ligne.find('\n') == std::string::npos && poll(&attente, 1, 10000) > 0 && read(sortie[0], &c, 1) == 1) ligne += c;
    close(sortie[0]);
    const std::string marque = "listening on http://127.0.0.1:";
    const auto debut = ligne.find(marque);
    if (debut != std::string::npos) port_ = std::atoi(ligne.c_str() + debut + marque.size());
  }
  ~Service() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (entree_ >= 0) close(entree_);
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // The most memory the service held, in KiB, since it started or last came to rest (auRepos).
  long pic() const {
    std::ifstream etat("/proc/" + std::to_string(pid_) + "/status");
    std::string ligne;
    while (std::getline(etat, ligne)) {
      if (ligne.rfind("VmHWM:", 0) == 0) return std::atol(ligne.c_str() + 6);
    }
    return -1;
  }

  // A new connection to it.
  int connecter() const {
    const int prise = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_port = htons(static_cast<uint16_t>(port_));
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(prise, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
      close(prise);
      return -1;
    }
    return prise;
  }

 private:
  pid_t pid_ = -1;
  int entree_ = -1;
  int port_ = 0;
};

// One client connection, closed with the object.
struct Client {
  explicit Client(const Service& service) : prise(service.connecter()) {}
  ~Client() {
    if (prise >= 0) close(prise);
  }

  bool envoyer(const std::string& octets) const {
    return send(prise, octets.data(), octets.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(octets.size());
  }

  // Everything the server sends until it closes the connection (true) or `delaiMs` pass (false).
  bool lireJusquaFermeture(std::string& lu, int delaiMs) const {
    const auto limite = Horloge::now() + std::chrono::milliseconds(delaiMs);
    char tampon[4096];
    while (Horloge::now() < limite) {
      pollfd attente{prise, POLLIN, 0};
      const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Horloge::now()).count();
      if (poll(&attente, 1, static_cast<int>(std::max<long>(reste, 1))) <= 0) continue;
      const ssize_t n = recv(prise, tampon, sizeof tampon, 0);
      if (n <= 0) return true;  // closed, or reset by the server
      lu.append(tampon, static_cast<size_t>(n));
    }
    return false;
  }

  int prise;
};

std::string statut(const std::string& reponse) { return reponse.substr(0, reponse.find("\r\n")); }

// One whole reply with a Content-Length, read within `delaiMs`; "" when none came.
std::string lireReponse(const Client& client, int delaiMs) {
  const auto limite = Horloge::now() + std::chrono::milliseconds(delaiMs);
  std::string lu;
  char tampon[4096];
  while (Horloge::now() < limite) {
    const auto fin = lu.find("\r\n\r\n");
    if (fin != std::string::npos) {
      const auto longueur = lu.find("Content-Length: ");
      if (longueur != std::string::npos && lu.size() >= fin + 4 + std::stoul(lu.substr(longueur + 16))) return lu;
    }
    pollfd attente{client.prise, POLLIN, 0};
    if (poll(&attente, 1, 50) <= 0) continue;
    const ssize_t n = recv(client.prise, tampon, sizeof tampon, 0);
    if (n <= 0) break;
    lu.append(tampon, static_cast<size_t>(n));
  }
  return {};
}

// Everything the server sends until the connection ends within `delaiMs`: 0 when the server
// closed it, the error (ECONNRESET for a reset) when it ended otherwise, -1 when it stayed open.
int lireJusquaFin(const Client& client, std::string& lu, int delaiMs) {
  const auto limite = Horloge::now() + std::chrono::milliseconds(delaiMs);
  char tampon[4096];
  while (Horloge::now() < limite) {
    pollfd attente{client.prise, POLLIN, 0};
    if (poll(&attente, 1, 50) <= 0) continue;
    const ssize_t n = recv(client.prise, tampon, sizeof tampon, 0);
    if (n == 0) return 0;
    if (n < 0) return errno;
    lu.append(tampon, static_cast<size_t>(n));
  }
  return -1;
}

const std::string kRequeteSimple = "GET /nulle-part HTTP/1.1\r\nHost: x\r\n\r\n";

// Whether every thread of the process sleeps: none is starting, or working.
bool enSommeil(pid_t pid) {
  const std::string taches = "/proc/" + std::to_string(pid) + "/task";
  std::unique_ptr<DIR, int (*)(DIR*)> dossier(opendir(taches.c_str()), closedir);
  if (!dossier) return false;
  while (const dirent* tache = readdir(dossier.get())) {
    if (tache->d_name[0] == '.') continue;
    std::ifstream etat(taches + "/" + tache->d_name + "/stat");
    std::string ligne;
    std::getline(etat, ligne);
    // The state follows the name, which is in parentheses and may hold any character.
    const auto fin = ligne.rfind(')');
    if (fin == std::string::npos || fin + 2 >= ligne.size() || ligne[fin + 2] != 'S') return false;
  }
  return true;
}

// Brings the service to rest and starts its peak memory again from what it holds then, in KiB
// (-1 when it could not be done), so that a later peak measures what came after. It starts its
// pool of connection threads only once it listens, and a thread costs several times more in the
// sanitized build: counted from before they are up, the peak would measure them, not a request.
long auRepos(const Service& service) {
  {
    // Answered, it has its whole pool.
    const Client client(service);
    if (!client.envoyer(kRequeteSimple) || lireReponse(client, 10000).empty()) return -1;
  }
  bool repos = false;
  for (const auto limite = Horloge::now() + std::chrono::seconds(10); !repos && Horloge::now() < limite;) {
    usleep(10'000);
    repos = enSommeil(service.pid());
  }
  if (!repos) return -1;
  // Linux resets the process's peak resident size to what it holds now.
  std::ofstream remise("/proc/" + std::to_string(service.pid()) + "/clear_refs");
  remise << "5" << std::flush;
  if (!remise) return -1;
  return service.pic();
}

TEST(ServiceConnexion, AnEndlessChunkSizeLineIsCutOffWithMemoryBounded) {
  const Service service;
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  const long avant = auRepos(service);
  ASSERT_GE(avant, 0) << "the service did not come to rest";
  const Client client(service);
  ASSERT_GE(client.prise, 0);
  ASSERT_TRUE(client.envoyer("POST /orvane/api/compte.php HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"));

  // Hex digits without an end, 64 KiB at a time, until the server gives up on the line.
  const std::string digits(64 * 1024, 'f');
  const size_t plafond = 64u * 1024 * 1024;
  size_t envoye = 0;
  bool coupe = false;
  while (envoye < plafond) {
    pollfd attente{client.prise, POLLIN | POLLOUT, 0};
    if (poll(&attente, 1, 10000) <= 0) break;
    if ((attente.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      coupe = true;
      break;
    }
    const ssize_t n = send(client.prise, digits.data(), digits.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
      coupe = true;  // reset by the server
      break;
    }
    envoye += static_cast<size_t>(n);
  }
  ASSERT_TRUE(coupe) << "the server still read after " << envoye << " bytes";
  std::string reponse;
  EXPECT_TRUE(client.lireJusquaFermeture(reponse, 10000)) << "the connection stayed open";
  // The reply may be lost to the reset that the unread bytes cause.
  if (!reponse.empty()) {
    EXPECT_EQ(statut(reponse), "HTTP/1.1 400 Bad Request");
  }
  // What the client could still push into the socket buffers aside, the server took a few KiB.
  EXPECT_LT(envoye, 32u * 1024 * 1024);
  EXPECT_LT(service.pic() - avant, 8 * 1024) << "KiB more at the peak";
}

TEST(ServiceConnexion, RequestsPastABoundOrWithConflictingLengthsAreRefusedAndClosed) {
  const Service service;
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  const std::string debut = "POST /orvane/api/compte.php HTTP/1.1\r\nHost: x\r\n";
  std::string entetes;
  for (int i = 0; i < 200; ++i) entetes += "X-" + std::to_string(i) + ": y\r\n";
  const struct {
    const char* cas;
    std::string requete;
    const char* statut;
  } cas[] = {
      {"two different lengths", debut + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.1 400 Bad Request"},
      {"a list of lengths", debut + "Content-Length: 2, 3\r\n\r\nabc", "HTTP/1.1 400 Bad Request"},
      {"a signed length", debut + "Content-Length: +3\r\n\r\nabc", "HTTP/1.1 400 Bad Request"},
      {"a length beside chunked", debut + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"an unknown coding", debut + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a chunk size that is not hex", debut + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400 Bad Request"},
      {"a chunk without its line end", debut + "Transfer-Encoding: chunked\r\n\r\n3\r\nabcX\r\n", "HTTP/1.1 400 Bad Request"},
      {"a chunk past the body bound", debut + "Transfer-Encoding: chunked\r\n\r\n1000001\r\n", "HTTP/1.1 413 Payload Too Large"},
      {"a huge chunk size", debut + "Transfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", "HTTP/1.1 413 Payload Too Large"},
      {"a length past the body bound", debut + "Content-Length: 16777217\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
      {"a request line too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"a header line too long", debut + "X: " + std::string(9000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"too many headers", debut + entetes + "\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
      {"a folded header", debut + "X: a\r\n b\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    const Client client(service);
    ASSERT_GE(client.prise, 0);
    ASSERT_TRUE(client.envoyer(c.requete));
    std::string reponse;
    EXPECT_TRUE(client.lireJusquaFermeture(reponse, 10000)) << "the connection stayed open";
    EXPECT_EQ(statut(reponse), c.statut);
  }
}

TEST(ServiceConnexion, KeepsAliveUnlessTheClientAsksToClose) {
  const Service service;
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  const std::string requete = "GET /nulle-part HTTP/1.1\r\nHost: x\r\n";
  const Client client(service);
  ASSERT_GE(client.prise, 0);
  // Two requests on one connection, the first with a body sent in chunks; the connection stays.
  ASSERT_TRUE(client.envoyer("POST /nulle-part HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                             "3;x=y\r\nabc\r\n0\r\nTrailer: z\r\n\r\n" +
                             requete + "\r\n"));
  std::string lu;
  EXPECT_FALSE(client.lireJusquaFermeture(lu, 500));
  size_t reponses = 0;
  for (size_t i = lu.find("HTTP/1.1 "); i != std::string::npos; i = lu.find("HTTP/1.1 ", i + 1)) ++reponses;
  EXPECT_EQ(reponses, 2u) << lu;
  EXPECT_EQ(lu.find("Connection: close"), std::string::npos);

  ASSERT_TRUE(client.envoyer(requete + "Connection: close\r\n\r\n"));
  std::string dernier;
  EXPECT_TRUE(client.lireJusquaFermeture(dernier, 5000)) << "Connection: close was not honoured";
  EXPECT_NE(dernier.find("Connection: close\r\n"), std::string::npos) << dernier;

  const Client ancien(service);
  ASSERT_TRUE(ancien.envoyer("GET /nulle-part HTTP/1.0\r\n\r\n"));
  std::string reponse;
  EXPECT_TRUE(ancien.lireJusquaFermeture(reponse, 5000)) << "an HTTP/1.0 connection stayed open";
}

TEST(ServiceConnexion, IdleAndHalfSentConnectionsAreClosed) {
  const Service service({"--inactivite-ms", "300"});
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  const struct {
    const char* cas;
    std::string octets;
  } cas[] = {
      {"nothing sent", ""},
      {"after a reply", "GET /nulle-part HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"half a head", "GET /nulle-part HTTP/1.1\r\nHo"},
      {"half a body", "POST /nulle-part HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    const Client client(service);
    ASSERT_GE(client.prise, 0);
    ASSERT_TRUE(c.octets.empty() || client.envoyer(c.octets));
    std::string lu;
    EXPECT_TRUE(client.lireJusquaFermeture(lu, 5000)) << "the connection stayed open";
  }
}

TEST(ServiceConnexion, TheSixtyFirstConnectionGets503UntilOneCloses) {
  const Service service;
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 60; ++i) {
    clients.push_back(std::make_unique<Client>(service));
    ASSERT_GE(clients.back()->prise, 0);
    ASSERT_TRUE(clients.back()->envoyer(kRequeteSimple));
    // Served, and kept alive.
    ASSERT_EQ(statut(lireReponse(*clients.back(), 10000)), "HTTP/1.1 404 Not Found") << "client " << i;
  }

  const Client soixanteEtUnieme(service);
  ASSERT_GE(soixanteEtUnieme.prise, 0);
  ASSERT_TRUE(soixanteEtUnieme.envoyer(kRequeteSimple));
  std::string reponse;
  EXPECT_TRUE(soixanteEtUnieme.lireJusquaFermeture(reponse, 10000)) << "the connection stayed open";
  EXPECT_EQ(statut(reponse), "HTTP/1.1 503 Service Unavailable");
  EXPECT_NE(reponse.find("Réessayez dans un instant."), std::string::npos) << reponse;

  // A place that frees up serves the next client, once the server has seen the close.
  clients.front().reset();
  std::string suivant;
  for (int essai = 0; essai < 100 && statut(suivant) != "HTTP/1.1 404 Not Found"; ++essai) {
    const Client client(service);
    ASSERT_TRUE(client.envoyer(kRequeteSimple));
    suivant = lireReponse(client, 5000);
    if (statut(suivant) != "HTTP/1.1 404 Not Found") usleep(50'000);
  }
  EXPECT_EQ(statut(suivant), "HTTP/1.1 404 Not Found");
}

// Sixty clients announce a body of 16 MiB each, the largest accepted: the bodies together may hold
// 64 MiB, so four are read and the others get 503. The service's peak memory grows by less than
// 128 MiB (it took 900 MiB when each connection could hold its own 16 MiB).
TEST(ServiceConnexion, BodiesPastSixtyFourMiBInAllGet503AndMemoryStaysBounded) {
  const Service service;
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  const long avant = auRepos(service);
  ASSERT_GE(avant, 0) << "the service did not come to rest";
  constexpr size_t kCorps = 16u * 1024 * 1024;
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 60; ++i) {
    clients.push_back(std::make_unique<Client>(service));
    ASSERT_GE(clients.back()->prise, 0);
    ASSERT_TRUE(clients.back()->envoyer("POST /orvane/api/compte.php?action=connexion HTTP/1.1\r\nHost: x\r\n"
                                        "Content-Length: " + std::to_string(kCorps) + "\r\n\r\n"));
  }
  // Before any body is sent, the clients without room are told so and closed; the others wait.
  std::vector<std::string> lus(clients.size());
  std::vector<bool> fermes(clients.size(), false);
  int refus = 0;
  for (const auto limite = Horloge::now() + std::chrono::seconds(10); refus < 56 && Horloge::now() < limite;) {
    for (size_t i = 0; i < clients.size(); ++i) {
      pollfd attente{clients[i]->prise, POLLIN, 0};
      if (fermes[i] || poll(&attente, 1, 0) <= 0) continue;
      char tampon[4096];
      const ssize_t n = recv(clients[i]->prise, tampon, sizeof tampon, 0);
      if (n > 0) {
        lus[i].append(tampon, static_cast<size_t>(n));
      } else {
        fermes[i] = true;
        ++refus;
      }
    }
    usleep(10'000);
  }
  usleep(300'000);  // time for a wrong extra refusal to show
  std::vector<Client*> admis;
  for (size_t i = 0; i < clients.size(); ++i) {
    if (fermes[i]) {
      EXPECT_EQ(statut(lus[i]), "HTTP/1.1 503 Service Unavailable") << "client " << i;
    } else {
      std::string lu;
      EXPECT_FALSE(clients[i]->lireJusquaFermeture(lu, 1)) << "client " << i << " was closed late";
      EXPECT_TRUE(lus[i].empty() && lu.empty()) << lus[i] << lu;
      admis.push_back(clients[i].get());
    }
  }
  EXPECT_EQ(refus, 56);
  ASSERT_EQ(admis.size(), 4u);

  // The admitted bodies go in turn, a piece at a time, and each gets the service's answer.
  const std::string morceau(256 * 1024, 'x');
  std::vector<size_t> envoye(admis.size(), 0);
  for (bool reste = true; reste;) {
    reste = false;
    for (size_t i = 0; i < admis.size(); ++i) {
      if (envoye[i] >= kCorps) continue;
      reste = true;
      pollfd attente{admis[i]->prise, POLLOUT, 0};
      ASSERT_GT(poll(&attente, 1, 10000), 0) << "the server stopped reading";
      const ssize_t n = send(admis[i]->prise, morceau.data(), std::min(morceau.size(), kCorps - envoye[i]),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      ASSERT_GT(n, 0) << "client " << i << " was cut off after " << envoye[i] << " bytes";
      envoye[i] += static_cast<size_t>(n);
    }
  }
  for (Client* client : admis) {
    const std::string reponse = lireReponse(*client, 10000);
    EXPECT_EQ(statut(reponse).rfind("HTTP/1.1 4", 0), 0u) << statut(reponse);
  }
  EXPECT_LT(service.pic() - avant, 128 * 1024) << "KiB more at the peak";
}

// Sixty clients send a byte a second, each byte well within the delay, and hold every place: they
// are closed once their head, or their body, is late, and the places serve a normal client that
// was turned away meanwhile.
TEST(ServiceConnexion, SlowClientsAreClosedWithinTheDelayWhileANormalClientIsAnswered) {
  using std::chrono::milliseconds;
  constexpr int kDelaiMs = 2000;
  constexpr milliseconds kMarge(1500);
  const struct {
    const char* cas;
    std::string tete;     // sent at once
    std::string gouttes;  // then a byte a second
  } cas[] = {
      {"a head a byte a second", "", "GET /nulle-part HTTP/1.1\r\nHost: x\r\nX-Lent: oui\r\n\r\n"},
      {"a body a byte a second", "POST /nulle-part HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n",
       std::string(100, 'x')},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    orvane::real_time_test::RunOnTime(1.0, [&] {
      const Service service({"--inactivite-ms", std::to_string(kDelaiMs)});
      ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
      std::vector<std::unique_ptr<Client>> lents;
      for (int i = 0; i < 60; ++i) {
        lents.push_back(std::make_unique<Client>(service));
        ASSERT_GE(lents.back()->prise, 0);
        ASSERT_TRUE(lents.back()->envoyer(c.tete + c.gouttes.substr(0, 1)));
      }
      const auto debut = Horloge::now();
      // Their connections are taken in turn before the normal client comes.
      usleep(200'000);
      std::vector<bool> fermes(lents.size(), false);
      std::vector<milliseconds> fermeture(lents.size(), milliseconds(0));
      size_t envoyes = 1;
      auto goutte = debut + std::chrono::seconds(1);
      bool servi = false;
      bool refuse = false;
      milliseconds service404(0);
      auto ecoule = [&debut] { return std::chrono::duration_cast<milliseconds>(Horloge::now() - debut); };
      while (ecoule() < milliseconds(kDelaiMs) + kMarge + std::chrono::seconds(2)) {
        for (size_t i = 0; i < lents.size(); ++i) {
          pollfd attente{lents[i]->prise, POLLIN, 0};
          if (fermes[i] || poll(&attente, 1, 0) <= 0) continue;
          char tampon[4096];
          if (recv(lents[i]->prise, tampon, sizeof tampon, 0) <= 0) {
            fermes[i] = true;
            fermeture[i] = ecoule();
          }
        }
        if (Horloge::now() >= goutte && envoyes < c.gouttes.size()) {
          for (size_t i = 0; i < lents.size(); ++i) {
            if (!fermes[i]) lents[i]->envoyer(c.gouttes.substr(envoyes, 1));
          }
          ++envoyes;
          goutte += std::chrono::seconds(1);
        }
        if (!servi) {
          const Client normal(service);
          ASSERT_TRUE(normal.envoyer(kRequeteSimple));
          const std::string reponse = statut(lireReponse(normal, 1000));
          refuse = refuse || reponse == "HTTP/1.1 503 Service Unavailable";
          // A busy machine may answer before the service has taken every slow connection: the
          // answer that counts comes after the places were seen full.
          servi = refuse && reponse == "HTTP/1.1 404 Not Found";
          service404 = ecoule();
        }
        if (servi && std::count(fermes.begin(), fermes.end(), true) == static_cast<long>(fermes.size())) break;
        usleep(50'000);
      }
      EXPECT_TRUE(refuse) << "the slow clients did not hold every place";
      EXPECT_TRUE(servi) << "the normal client was never answered";
      EXPECT_LE(service404.count(), (milliseconds(kDelaiMs) + kMarge).count()) << "ms before the normal client's answer";
      for (size_t i = 0; i < lents.size(); ++i) {
        EXPECT_TRUE(fermes[i]) << "client " << i << " is still open";
        EXPECT_LE(fermeture[i].count(), (milliseconds(kDelaiMs) + kMarge).count()) << "ms before client " << i << " was closed";
      }
    });
  }
}

// A request refused while its body is on the way gets its reply and then the connection's end,
// not a reset that can lose the reply: what the client still sends is read.
TEST(ServiceConnexion, ARequestRefusedWithItsBodyOnTheWayGetsItsReplyWithoutAReset) {
  const Service service;
  ASSERT_NE(service.port(), 0) << "orvane-service did not start (ORVANE_SERVICE_PROGRAM)";
  const std::string debut = "POST /orvane/api/compte.php?action=connexion HTTP/1.1\r\nHost: x\r\nContent-Length: ";
  // Four bodies of 16 MiB announced and not sent take all the room there is for bodies.
  std::vector<std::unique_ptr<Client>> occupants;
  for (int i = 0; i < 4; ++i) {
    occupants.push_back(std::make_unique<Client>(service));
    ASSERT_TRUE(occupants.back()->envoyer(debut + "16777216\r\n\r\n"));
  }
  usleep(200'000);
  const struct {
    const char* cas;
    const char* longueur;
    const char* statut;
  } cas[] = {
      {"no room left among the bodies", "16777216", "HTTP/1.1 503 Service Unavailable"},
      {"a length past the body bound", "16777217", "HTTP/1.1 413 Payload Too Large"},
  };
  for (const auto& c : cas) {
    SCOPED_TRACE(c.cas);
    const Client client(service);
    ASSERT_GE(client.prise, 0);
    ASSERT_TRUE(client.envoyer(debut + c.longueur + "\r\n\r\n"));
    // A MiB of the body follows at once, as a client that does not wait for an answer sends it.
    const std::string corps(1024 * 1024, 'x');
    size_t envoye = 0;
    for (const auto limite = Horloge::now() + std::chrono::seconds(5); envoye < corps.size() && Horloge::now() < limite;) {
      pollfd attente{client.prise, POLLOUT, 0};
      if (poll(&attente, 1, 50) <= 0) continue;
      const ssize_t n = send(client.prise, corps.data() + envoye, corps.size() - envoye, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) envoye += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;
    }
    std::string reponse;
    const int fin = lireJusquaFin(client, reponse, 10000);
    EXPECT_EQ(statut(reponse), c.statut);
    EXPECT_EQ(fin, 0) << (fin == ECONNRESET ? "reset" : fin < 0 ? "still open" : std::strerror(fin));
  }
}

}  // namespace
