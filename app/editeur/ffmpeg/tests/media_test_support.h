#pragma once

#include <QCoro/QCoroTask>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>
#include <ostream>

#include <app/editeur/ffmpeg/erreur_montage.h>

// Readable failures for texts and optional texts.
inline void PrintTo(const QString& texte, std::ostream* os) { *os << '"' << texte.toStdString() << '"'; }

// How an awaited operation ended: its value, its ErreurMontage message, or a cancelled render.
struct Rien {
  bool operator==(const Rien&) const = default;
};
template <typename T>
using ValeurDe = std::conditional_t<std::is_void_v<T>, Rien, T>;
template <typename T>
struct Issue {
  std::optional<T> valeur;
  std::optional<QString> erreur;
  bool annule = false;
};

namespace detail {
void tournerJusqua(const bool& fini, std::chrono::milliseconds limite);
}

// Runs the task to its end in a nested event loop.
template <typename T>
Issue<ValeurDe<T>> attendre(QCoro::Task<T> tache, std::chrono::milliseconds limite = std::chrono::seconds(60)) {
  Issue<ValeurDe<T>> issue;
  bool fini = false;
  auto enveloppe = [](QCoro::Task<T> t, Issue<ValeurDe<T>>& sortie, bool& termine) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
        sortie.valeur = Rien{};
      } else {
        sortie.valeur = co_await std::move(t);
      }
    } catch (const ErreurMontage& e) {
      sortie.erreur = e.message;
    } catch (const RenduAnnule&) {
      sortie.annule = true;
    }
    termine = true;
  };
  auto enCours = enveloppe(std::move(tache), issue, fini);
  detail::tournerJusqua(fini, limite);
  return issue;
}

// Runs the event loop until `condition` holds or `limite` has passed; tells which.
bool attendreQue(const std::function<bool()>& condition, std::chrono::milliseconds limite = std::chrono::seconds(30));

// A stand-in "ffmpeg" shell script alone on PATH for as long as it lives; the real PATH and what
// Ffmpeg found before come back after it.
class FauxFfmpeg {
 public:
  explicit FauxFfmpeg(const QString& corps);
  ~FauxFfmpeg();
  QString dossier() const { return _dossier.path(); }
  QString programme() const;

 private:
  QTemporaryDir _dossier;
  QByteArray _path;
};

// Runs the real ffmpeg with these arguments after "-hide_banner -loglevel error -y"; true when it
// made its output.
bool ffmpegReel(const QStringList& arguments);

// The real ffmpeg's report on a file.
QString rapportReel(const QString& chemin);

// A 320x180 test clip of `secondes` seconds at 30 fps, with a 440 Hz tone unless `sansSon`.
bool fabriquerClip(const QString& chemin, double secondes, bool sansSon = false,
                   const QStringList& options = {});

// The pure colours a clip of `fabriquerCouleursPures` shows, one second each, in this order.
inline const QRgb kCouleursPures[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
// A silent clip of `taille` at 30 fps, one second of each of `kCouleursPures`, made in RGB and
// converted once: to BT.709 and tagged so, or to FFmpeg's default BT.601 and left untagged.
bool fabriquerCouleursPures(const QString& chemin, QSize taille, bool bt709);

// Writes into a JPEG file the EXIF orientation a camera would (1 to 8; 6 is "rotate 90").
bool orienterJpeg(const QString& chemin, int orientation);
