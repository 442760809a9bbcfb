#include "sondage.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdlib>

#include "erreur_montage.h"
#include "ffmpeg.h"
#include "processus_ffmpeg.h"

namespace {

// Each line is read without its leading blanks, whose count tells what it belongs to.
const QRegularExpression kDuree(QStringLiteral(R"(^Duration: (\d+):(\d+):(\d+(?:\.\d+)?))"));
const QRegularExpression kFlux(QStringLiteral(R"(^Stream #\d+:\d+.*?: (Video|Audio): (.*)$)"));
const QRegularExpression kBloc(QStringLiteral(R"(^(Metadata|Side data):\s*$)"));
const QRegularExpression kRotate(QStringLiteral(R"(^rotate\s*:\s*(-?\d+))"));
const QRegularExpression kRotation(QStringLiteral(R"(^displaymatrix: rotation of (-?[\d.]+) degrees)"));
// A size stands alone between commas or blanks: "2x2 [SAR 1:1 DAR 1:1]", never the "0x31637661" of a
// codec tag.
const QRegularExpression kTaille(QStringLiteral(R"((?:^|[\s,])(\d+)x(\d+)(?=[\s,\[]|$))"));
// FFmpeg writes a rate of a thousand or more as "1k".
const QRegularExpression kFps(QStringLiteral(R"(([\d.]+)(k?) fps)"));
const QRegularExpression kTbr(QStringLiteral(R"(([\d.]+)(k?) tbr)"));
const QRegularExpression kCodecImage(QStringLiteral("^(png|mjpeg|webp|bmp|gif|tiff)"),
                                     QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kExtensionImage(QStringLiteral(R"(\.(png|jpe?g|webp|bmp|gif|tiff?)$)"),
                                         QRegularExpression::CaseInsensitiveOption);

// The input's own facts stand at most this deep; its metadata always deeper.
constexpr int kRetraitEntree = 2;

// "h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), 1920x1080 ...": the codec, then the pixel
// format, each up to the next comma outside brackets; what the brackets hold is not the format.
QString formatPixels(const QString& description) {
  int profondeur = 0;
  int champ = 0;
  QString format;
  for (const QChar c : description) {
    if (c == QLatin1Char('(')) ++profondeur;
    if (c == QLatin1Char(')')) --profondeur;
    if (c == QLatin1Char(',') && profondeur == 0) {
      if (++champ > 1) break;
      continue;
    }
    if (champ == 1 && profondeur == 0 && c != QLatin1Char(')')) format += c;
  }
  return format.trimmed();
}

double nombre(const QString& texte) {
  bool lu = false;
  const double valeur = texte.toDouble(&lu);
  return lu && std::isfinite(valeur) ? valeur : 0;
}

// The report of the first input, line by line. A "Metadata:" or "Side data:" heading opens a block
// of the lines indented deeper than it: a file's metadata, which may say anything, is read there
// only as the video stream's rotate entry, never as a duration or a stream.
class LecteurRapport {
 public:
  void lire(QString ligne) {
    if (ligne.endsWith(QLatin1Char('\r'))) ligne.chop(1);
    qsizetype retrait = 0;
    while (retrait < ligne.size() && ligne.at(retrait) == QLatin1Char(' ')) ++retrait;
    const QString texte = ligne.mid(retrait);
    if (texte.isEmpty()) return;
    if (_bloc >= 0 && retrait > _bloc) {
      if (_dansVideo && _blocMetadonnees) retenir(kRotate, texte, rotate);
      if (_dansVideo && !_blocMetadonnees) retenir(kRotation, texte, rotation);
      return;
    }
    _bloc = -1;
    if (_dansVideo && retrait < _retraitVideo) _dansVideo = false;
    if (const auto m = kBloc.match(texte); m.hasMatch()) {
      _bloc = static_cast<int>(retrait);
      _blocMetadonnees = m.captured(1) == QLatin1String("Metadata");
      return;
    }
    if (retrait <= kRetraitEntree && !duree) {
      if (const auto m = kDuree.match(texte); m.hasMatch()) {
        duree = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + nombre(m.captured(3));
        return;
      }
    }
    if (const auto m = kFlux.match(texte); m.hasMatch()) {
      _dansVideo = false;
      if (m.captured(1) == QLatin1String("Audio")) {
        audio = true;
        return;
      }
      formats << formatPixels(m.captured(2));
      if (!video) {
        video = m.captured(2);
        _dansVideo = true;
        _retraitVideo = static_cast<int>(retrait);
      }
    }
  }

  std::optional<double> duree;
  std::optional<QString> video;  // the first video stream's description
  QStringList formats;
  bool audio = false;
  std::optional<double> rotate;
  std::optional<double> rotation;

 private:
  static void retenir(const QRegularExpression& motif, const QString& texte, std::optional<double>& valeur) {
    if (valeur) return;
    if (const auto m = motif.match(texte); m.hasMatch()) valeur = nombre(m.captured(1));
  }

  int _bloc = -1;
  bool _blocMetadonnees = false;
  bool _dansVideo = false;
  int _retraitVideo = 0;
};

// FFmpeg's report on the file read as an input; none when the path is not a regular file.
// ErreurMontage "Analyse trop longue : <path>" when FFmpeg outlives `limite`.
QCoro::Task<std::optional<QString>> rapportSondage(QString chemin, std::chrono::milliseconds limite) {
  const std::optional<QStringList> entree = Ffmpeg::entree(chemin);
  if (!entree) co_return std::nullopt;
  QByteArray rapport;
  ExecutionProcessus execution;
  execution.programme = Ffmpeg::exiger();
  // FFmpeg reports on its input, then complains that no output was given: its code says nothing.
  execution.arguments = QStringList{QStringLiteral("-hide_banner")} + *entree;
  execution.surErreurs = [&rapport](const QByteArray& morceau) { rapport += morceau; };
  execution.limite = limite;
  const IssueProcessus issue = co_await executerProcessus(std::move(execution));
  if (issue.coupe) throw ErreurMontage(QStringLiteral("Analyse trop longue : ") + chemin);
  co_return QString::fromUtf8(rapport);
}

}  // namespace

InfosMedia analyserSondage(const QString& rapport, const QString& chemin) {
  LecteurRapport lecteur;
  bool entreeVue = false;
  for (const QString& ligne : rapport.split(QLatin1Char('\n'))) {
    // Only the first input counts.
    if (ligne.startsWith(QLatin1String("Output #"))) break;
    if (ligne.startsWith(QLatin1String("Input #"))) {
      if (entreeVue) break;
      entreeVue = true;
    }
    lecteur.lire(ligne);
  }

  InfosMedia infos;
  infos.duree = lecteur.duree.value_or(0);
  infos.aAudio = lecteur.audio;
  infos.formatsPixels = lecteur.formats;
  if (lecteur.video) {
    const QString& video = *lecteur.video;
    if (const auto m = kTaille.match(video); m.hasMatch()) {
      infos.largeur = m.captured(1).toInt();
      infos.hauteur = m.captured(2).toInt();
    }
    // The nominal rate (tbr) first: the average (fps) of a take that lost frames, or of a variable
    // rate, is below the rate its frames were timed at.
    auto cadence = kTbr.match(video);
    if (!cadence.hasMatch()) cadence = kFps.match(video);
    if (cadence.hasMatch()) infos.cadence = nombre(cadence.captured(1)) * (cadence.captured(2).isEmpty() ? 1 : 1000);
    infos.estImage = kCodecImage.match(video).hasMatch() &&
                     (infos.duree <= 0.05 || kExtensionImage.match(chemin).hasMatch());
  }
  const std::optional<double> rotation = lecteur.rotate ? lecteur.rotate : lecteur.rotation;
  if (rotation && std::abs(std::lround(*rotation)) % 180 == 90) std::swap(infos.largeur, infos.hauteur);
  infos.aVideo = lecteur.video.has_value() && !infos.estImage;
  return infos;
}

QCoro::Task<InfosMedia> sonder(QString chemin, std::chrono::milliseconds limite) {
  if (!QFileInfo::exists(chemin)) throw ErreurMontage(QStringLiteral("Fichier introuvable : ") + chemin);
  const std::optional<QString> rapport = co_await rapportSondage(chemin, limite);
  if (!rapport) co_return InfosMedia{};
  co_return analyserSondage(*rapport, chemin);
}
