#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QProcess;

// The H.264 encoders a render knows how to drive, in order of preference.
enum class EncodeurH264 { libx264, videotoolbox, mediaFoundation, aucun };

// The external FFmpeg program: where it is, what it offers, and how its inputs are handed to it.
// The path found and the encoder detected are kept for the whole run.
class Ffmpeg {
 public:
  // Next to the program, then in each absolute folder of PATH; never the working folder, whose
  // owner may not be the user.
  static std::optional<QString> localiser();
  // The same path; ErreurMontage when there is none.
  static QString exiger();
  // Threads given to a render: one processor is left to the application.
  static int fils();
  static int fils(int processeurs);
  // Detected once per run from the program's encoder list.
  static QCoro::Task<EncodeurH264> encodeur();
  static EncodeurH264 encodeurDansListe(const QString& listeEncodeurs);
  // The child runs below the application's priority; set before the start, it cannot miss it.
  static void baisserPriorite(QProcess& processus);

  // The input arguments of a local file: "-protocol_whitelist file -i file:<absolute path>", so
  // that neither the name nor the file's content can make FFmpeg open anything but local files.
  // None unless the path names an existing regular file.
  static std::optional<QStringList> entree(const QString& chemin);
  static bool estFichierLocal(const QString& chemin);

  // Forgets the path and the encoder, as at a new run.
  static void oublier();

 private:
  static std::optional<QString>& _chemin();
  static std::optional<EncodeurH264>& _encodeur();
};
