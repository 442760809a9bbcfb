#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QSettings;
class QWidget;

// The checker's phases, in this order. verification, telechargement, controle and installation are
// the busy phases: while one holds, no check and no download starts.
enum class PhaseMaj { repos, verification, aJour, disponible, telechargement, controle, installation, erreur };

bool phaseOccupee(PhaseMaj phase);

// The newer version the web service announces.
struct VersionDistante {
  QString version;
  qint64 build = 0;
  QString url;
  qint64 taille = 0;   // bytes, 0 when unknown
  QString sha256;      // lower-case hexadecimal
  QString notes;       // trimmed

  // Texts are the keys' text forms ("" when absent); "build" and "taille" are whole decimal numbers,
  // else 0 (12.5 gives 0).
  static VersionDistante depuis(const QJsonObject& objet);
};

// The one update checker of a run: finds out whether the service offers a newer build, tells the user
// once in a while, and on request downloads the installer, checks its size and digest, starts it and
// lets the program quit. Notifies `aChange` after every change of phase, message or progress.
class MiseAJourOrvane : public QObject {
  Q_OBJECT

 public:
  // Starts a program detached, with its arguments (never through a shell); false with the reason
  // when it cannot.
  using Lanceur = std::function<bool(const QString& programme, const QStringList& arguments, QString& erreur)>;

  // What the checker reaches outside itself; each empty member takes the application's own.
  struct Dependances {
    // A GET through the session's client (ApiOrvane::lire): the reply object, or ErreurOrvane.
    std::function<QCoro::Task<QJsonObject>(QString chemin)> lire;
    std::function<QString()> plateforme;                      // the session's device platform
    std::function<std::unique_ptr<QSettings>()> preferences;  // the user's preferences
    std::function<qint64()> maintenant;                       // milliseconds since the epoch
    std::function<QString()> dossier;                         // the "maj" folder
    std::function<QString()> travailEnCours;                  // TravauxEnCours::enCours
    std::function<int()> buildLocal;                          // InfosOrvane::build as a number
    // Where the announcement goes (the root navigator's page), null when nothing is shown.
    std::function<QWidget*()> contexte;
    // The announcement dialog: true for "Mettre à jour", false for "Plus tard", none when dismissed.
    std::function<QCoro::Task<std::optional<bool>>(QWidget*, VersionDistante)> annoncer;
    // Opens the update screen installing at once, and completes when it leaves.
    std::function<QCoro::Task<>(QWidget*)> ouvrirEcran;
    Lanceur lanceur;             // QProcess::startDetached
    std::function<void()> sortie;  // the program's normal shutdown: its windows close
    std::chrono::milliseconds delaiEntete{std::chrono::seconds(60)};
    std::chrono::milliseconds delaiSilence{std::chrono::seconds(60)};
    std::chrono::milliseconds avantLancement{600};
    std::chrono::milliseconds avantSortie{std::chrono::seconds(3)};
  };

  static inline const QString kCleDerniereVerif = QStringLiteral("orvane.maj.derniere_verif");
  static inline const QString kCleReport = QStringLiteral("orvane.maj.report");
  // The Windows installer's switches: no installer of another platform is given them.
  static inline const QStringList kArgumentsWindows{QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                                    QStringLiteral("/NORESTART"), QStringLiteral("/MAJAUTO")};
  static constexpr qint64 kSixHeures = 21'600'000;
  static constexpr qint64 kVingtQuatreHeures = 86'400'000;

  explicit MiseAJourOrvane(QObject* parent = nullptr);
  explicit MiseAJourOrvane(Dependances dependances, QObject* parent = nullptr);
  ~MiseAJourOrvane() override;

  // The application's checker, made at first use.
  static MiseAJourOrvane& instance();

  PhaseMaj phase() const { return _phase; }
  const std::optional<VersionDistante>& distante() const { return _distante; }
  std::optional<double> progression() const { return _progression; }
  const QString& message() const { return _message; }
  bool annule() const { return _annule; }
  QString cheminInstallateur() const;

  // The installer of the platform the version was asked for: its file name, never the reply's, and
  // the arguments it is started with.
  static QString nomInstallateur(const QString& plateforme);
  static QStringList argumentsInstallateur(const QString& plateforme);

  // A one-shot timer of 40 s and a periodic one of 3600 s, both calling verifierAuto.
  void demarrer();
  // Silent: honours the 6-hour and 24-hour rules; failures leave everything as it was.
  QCoro::Task<> verifierAuto();
  // On demand, with the phase messages.
  QCoro::Task<> verifierManuel();
  // Download, size and digest check, installer start, then the program's exit.
  QCoro::Task<> telechargerEtInstaller();
  // The running download ends as cancelled.
  void annuler();

  // The newer version the service offers, or none; fails with ErreurOrvane.
  QCoro::Task<std::optional<VersionDistante>> _interroger();
  int _buildLocal() const;
  void _poser(PhaseMaj phase, QString message = {}, std::optional<double> progression = std::nullopt);

  // n bytes as "3.4 Mo": mebibytes with one decimal and a point.
  static QString _mo(qint64 octets);
  // An https address, or an http one on a loopback host.
  static bool adresseTelechargementSure(const QString& url);
  // Exactly 64 lower-case hexadecimal digits.
  static bool empreinteValable(const QString& sha256);

  std::chrono::milliseconds intervalleInitial{std::chrono::seconds(40)};
  std::chrono::milliseconds intervalle{std::chrono::seconds(3600)};

 signals:
  void aChange();

 private:
  class Reception;

  QCoro::Task<> _annoncer(QWidget* contexte, VersionDistante version);
  QCoro::Task<> _telecharger(const VersionDistante& version, const QString& chemin);
  void _installer();
  std::unique_ptr<QSettings> _preferences() const;
  qint64 _maintenant() const;

  Dependances _dependances;
  PhaseMaj _phase = PhaseMaj::repos;
  std::optional<VersionDistante> _distante;
  std::optional<double> _progression;
  QString _message;
  bool _annule = false;
  std::unique_ptr<QNetworkAccessManager> _client;
  QTimer _premier;
  QTimer _periodique;
};

// The first call of a run starts the checker's timers; later calls do nothing.
void verifierMiseAJour();
